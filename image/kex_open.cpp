#include <fcntl.h>

#include <cstdio>

#include "image/kex_image.h"
#include "image/kex_io.h"
#include "platform/dos_files.h"
#include "platform/temp_file.h"
#include "runtime/error.h"
#include "runtime/file_open.h"

namespace {
void keepName(Image* image, const char* name) {
  // The kept name is cut at 127 characters, while the open itself used the full one.
  std::snprintf(image->name, sizeof image->name, "%.127s", name);
}

bool isMipMap(int32_t stored) {
  return stored == KEXIMG_MIPMAP || stored == KEXIMG_MIPMAP_R_TXTR_ONLY;
}
bool hasCMap(int32_t stored) {
  return stored == KEXIMG_2RUN || stored == KEXIMG_2RUNMAP || stored == KEXIMG_COLORMAP;
}

// An image takes one file for its life: a second open would lose the first
// descriptor and stream.
bool alreadyUsed(const Image* image, const char* who, const char* name) {
  // An open that failed after its descriptor was stored counts as used too, though the mode is
  // still IMAGE_MODE_NONE. If the file could not be opened at all, fd is still -1 and another try
  // is allowed.
  if (image->mode == IMAGE_MODE_NONE && image->fd == -1) return false;
  Error("%s: image already has a file, cannot take '%s'\n", who, name);
  return true;
}

// Everything after the descriptor is open; who begins the messages.
int readOpened(KEXImage* image, int fd, const char* name, const char* who) {
  // Stored before anything can fail, so that KEXfreeImage closes it in each case.
  image->fd = fd;
  keepName(image, name);
  // The header comes first: it yields the stored format and the byte order that both table reads
  // rely on.
  if (KEXgetHeader(image) != 0) return 1;
  int32_t stored = kexStored(image);
  image->format = KEX2IMGformat(stored);
  int32_t itemSize = KEXitemSize(stored);
  if (itemSize == 0) {
    Error("%s: Unsupported image format '%s'\n", who, kexFormatName(image, image->format));
    return 1;
  }
  if (isMipMap(stored) && KEXgetMipTable(image) != 0) return 1;
  if (hasCMap(stored) && KEXgetCMap(image) != 0) return 1;
  image->stream = newFileStream(kKexStreamItems, itemSize);
  if (image->stream == nullptr) return 1;
  openFileStream(image->stream, fd, 0);
  // Set last, so that the pixel methods refuse an image whose opening stopped halfway.
  image->mode = IMAGE_MODE_READ;
  return 0;
}
}  // namespace

int KEXopenImage(Image* image, const char* name, int flags) {
  if (image == nullptr) {
    Error("KEXopenImage: NULL image '%s'\n", name);
    return 1;
  }
  if (alreadyUsed(image, "KEXopenImage", name)) return 1;
  int fd = ourOpen(name, dosf::RDONLY | dosf::BINARY | flags, 0);
  if (fd < 0) {
    Error("KEXopenImage: Error opening '%s'\n", name);
    return 1;
  }
  return readOpened(asKEX(image), fd, name, "KEXopenImage");
}

int KEXpathOpenImage(Image* image, const char* pathVar, const char* name, int flags) {
  if (image == nullptr) {
    Error("KEXpathOpen: NULL image '%s'\n", name);
    return 1;
  }
  if (alreadyUsed(image, "KEXpathOpen", name)) return 1;
  int fd = path_open(pathVar, name, dosf::RDONLY | dosf::BINARY | flags);
  if (fd < 0) {
    Error("KEXpathOpen: Error opening '%s'\n", name);
    return 1;
  }
  return readOpened(asKEX(image), fd, name, "KEXpathOpen");
}

int KEXcreatImage(Image* base, const char* name, int flags, int32_t format) {
  if (base == nullptr) {
    Error("creatKEXImage: NULL image '%s'\n", name);
    return 1;
  }
  if (alreadyUsed(base, "creatKEXImage", name)) return 1;
  KEXImage* image = asKEX(base);
  // The temporary file this process made under that name is written through
  // its own descriptor, never by opening the name again.
  int fd = tempFileDescriptor(name);
  if (fd >= 0) {
    fd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  } else {
    fd = ourOpen(name, dosf::RDWR | dosf::CREAT | dosf::TRUNC | dosf::BINARY | flags, 0666);
  }
  if (fd < 0) {
    Error("creatKEXImage: Error opening '%s'\n", name);
    return 1;
  }
  image->fd = fd;
  image->sequential = writtenInSequence(fd) ? 1 : 0;
  image->prepared = 0;
  image->format = format;
  int32_t stored = IMG2KEXformat(format);
  setKexFormat(image->header, static_cast<int16_t>(stored));
  // A format with no stored form gets no stream: its pixel routines refuse
  // it and release writes the header only.
  int32_t itemSize = KEXitemSize(stored);
  if (itemSize > 0) {
    image->stream = newFileStream(kKexStreamItems, itemSize);
    if (image->stream != nullptr) openFileStream(image->stream, fd, 0);
  }
  image->mode = IMAGE_MODE_WRITE;
  keepName(image, name);
  return 0;
}
