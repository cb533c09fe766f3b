#include "image/pix_image.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "image/image_null.h"
#include "image/kex_io.h"
#include "platform/dos_files.h"
#include "runtime/error.h"
#include "runtime/file_open.h"

// The entries are matched to the members of ImageMethods by position, so their order must follow
// that struct.
const ImageMethods kPIXMethods = {
    PIXopenImage,   kNullPathOpen,  PIXcreatImage,  PIXprepReadImage, PIXprepWriteImage,
    PIXfstrm2rgba8, PIXfstrm2sbrun, kNullToTbrun,   PIXrgba82fstrm,   PIXsbrun2fstrm,
    kNullFromTbrun, kNullChag,      dumpImage,      putAscFormat,
};

namespace {
// As every new file here: read and write for everyone the umask allows.
constexpr int kNewFileMode = 0666;

// Names are cut to 127 characters. This affects the stored name only, as the file has already been
// opened under the full one.
void keepName(Image* image, const char* name) {
  std::snprintf(image->name, sizeof image->name, "%.127s", name);
}

// An image takes one file for its life: a second open would lose the first
// descriptor and stream.
bool alreadyUsed(const Image* image, const char* who, const char* name) {
  // Both must be unset: an attach that failed to get a stream leaves the mode at none but the
  // descriptor filled in, and such an image counts as used.
  if (image->mode == IMAGE_MODE_NONE && image->fd == -1) return false;
  Error("%s: image already has a file, cannot take '%s'\n", who, name);
  return true;
}

// The descriptor is stored first, so PIXfreeImage closes it even when no stream could be made. The
// mode comes last, so a failed attach leaves the image closed to both reading and writing.
int attach(Image* image, int fd, const char* name, int32_t mode) {
  image->fd = fd;
  image->stream = newFileStream(kPixStreamItems, kPixItemBytes);
  if (image->stream == nullptr) return 1;
  openFileStream(image->stream, fd, 0);
  keepName(image, name);
  image->mode = mode;
  return 0;
}

// Both prepare calls start a pass at byte 0. Rows still buffered for
// writing belong before the seek.
int startPass(Image* image, int32_t level, const char* who) {
  image->level = level;
  if (image->mode == IMAGE_MODE_WRITE && image->stream != nullptr) image->stream->flush(image->stream, 1);
  // A pipe or device is written once, from its start, without a seek.
  if (image->mode == IMAGE_MODE_WRITE && writtenInSequence(image->fd)) {
    if (image->stream != nullptr && image->stream->position == 0) return 0;
    Error("%s: '%s' is a pipe or device; a second pass needs a file\n", who, image->name);
    return 1;
  }
  if (!seekTo(image->fd, 0)) {
    Error("%s: Error seek\n", who);
    return 1;
  }
  if (image->mode == IMAGE_MODE_READ && image->stream != nullptr) openFileStream(image->stream, image->fd, 0);
  return 0;
}
}  // namespace

Image* PIXnewImage() {
  Image* image = newObjectOf<Image>(PIXfreeImage);
  initImage(image);
  image->format = IMG_RGBA8PIX;
  image->mth = &kPIXMethods;
  return image;
}

// Rows still buffered have to reach the file before the stream is freed and the descriptor closed.
// Only -1 means no file; descriptor 0 is closed like any other.
void PIXfreeImage(Object* object) {
  Image* image = static_cast<Image*>(object);
  if (image->mode == IMAGE_MODE_WRITE && image->stream != nullptr) image->stream->flush(image->stream, 1);
  freeFileStream(image->stream);
  if (image->fd != -1) ::close(image->fd);
  freeObject(image);
}

int PIXopenImage(Image* image, const char* name, int flags) {
  if (image == nullptr) {
    Error("PIXopenImage: NULL image '%s'\n", name);
    return 1;
  }
  if (alreadyUsed(image, "PIXopenImage", name)) return 1;
  int fd = ourOpen(name, dosf::RDONLY | dosf::BINARY | flags, 0);
  if (fd < 0) {
    Error("PIXopenImage: Error opening '%s'\n", name);
    return 1;
  }
  return attach(image, fd, name, IMAGE_MODE_READ);
}

int PIXcreatImage(Image* image, const char* name, int flags, int32_t format) {
  if (image == nullptr) {
    Error("creatPIXImage: NULL image '%s'\n", name);
    return 1;
  }
  if (alreadyUsed(image, "creatPIXImage", name)) return 1;
  // The temporary file this process made under that name is written through
  // its own descriptor, never by opening the name again.
  int fd = tempFileDescriptor(name);
  if (fd >= 0) {
    fd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  } else {
    fd = ourOpen(name, dosf::RDWR | dosf::CREAT | dosf::TRUNC | dosf::BINARY | flags, kNewFileMode);
  }
  if (fd < 0) {
    Error("creatPIXImage: Error opening '%s'\n", name);
    return 1;
  }
  image->format = format;  // recorded only: the data is rgba8 whatever it says
  return attach(image, fd, name, IMAGE_MODE_WRITE);
}

int PIXprepReadImage(Image* image, int32_t level) { return startPass(image, level, "PIXprepReadImage"); }

int PIXprepWriteImage(Image* image, int32_t level) { return startPass(image, level, "PIXprepWriteImage"); }
