/*
 * Creates images and gives them their starting state. newImage reads the process-wide library
 * choice to pick the native method table or to refuse the PIX kind. initImage installs the null
 * table, so a kind's own table has to be set after it.
 */
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "image/image.h"
#include "image/image_null.h"
#include "image/kex_image.h"
#include "image/pix_image.h"
#include "runtime/error.h"
#include "runtime/timer.h"

namespace {
// Which method tables new images get: the program's choice, made in main
// before any image exists; read by every thread.
struct ImageLibState {
  std::atomic<ImageLibrary> library{ImageLibrary::full};
};
ImageLibState gImageLib;

const char* noFormatName(int32_t) { return ""; }
}  // namespace

// Filled by position, so the order must follow ImageMethods. kNullPrep stands twice because
// prepReadImage and prepWriteImage share a signature.
const ImageMethods kImageNullMethods = {
    kNullOpen,    kNullPathOpen,  kNullCreat,     kNullPrep,    kNullPrep,
    kNullToRgba8, kNullToSbrun,   kNullToTbrun,   kNullFromRgba8, kNullFromSbrun,
    kNullFromTbrun, kNullChag,    kNullDump,      noFormatName,
};

// The release store pairs with the acquire load in imageLibrary. Existing images are not touched.
void useImageLibrary(ImageLibrary library) { gImageLib.library.store(library, std::memory_order_release); }
ImageLibrary imageLibrary() { return gImageLib.library.load(std::memory_order_acquire); }

Image* newImage(int32_t kind) {
  bool renderer = imageLibrary() == ImageLibrary::renderer;
  if (kind == IMAGE_KIND_KEX) return KEXnewImage(renderer ? &kKEXRenderMethods : &kKEXMethods);
  // The renderer's library has no PIX kind.
  if (kind == IMAGE_KIND_PIX && !renderer) return PIXnewImage();
  return nullptr;
}

// Overwrites stream and mipTable without freeing them, so it suits only an image that holds
// neither.
void initImage(Image* image) {
  image->fd = -1;
  image->stream = nullptr;
  image->compact = 1;
  image->level = image->swapped = image->mode = 0;
  image->format = image->xres = image->yres = image->xoff = image->yoff = 0;
  image->title[0] = '\0';
  image->name[0] = '\0';
  image->mipTable = nullptr;
  std::snprintf(image->date, sizeof image->date, "%s", asciiDate());
  // Trailing white space is cut so that the date stays on one line inside its quotes in dumpImage.
  size_t len = std::strlen(image->date);
  while (len > 0 && std::isspace(static_cast<unsigned char>(image->date[len - 1]))) --len;
  image->date[len] = '\0';
  image->mth = &kImageNullMethods;
}

void titleImage(Image* image, const char* programName, const char* versionText, const char* title) {
  if (title == nullptr || title[0] == '\0') {
    std::snprintf(image->title, sizeof image->title, "Tavelle %s -- %s output",
                  versionText != nullptr ? versionText : "", programName != nullptr ? programName : "");
    return;
  }
  // Keeps at most 127 characters, leaving the last byte for the terminator.
  std::snprintf(image->title, sizeof image->title, "%.127s", title);
}
