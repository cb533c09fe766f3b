/*
 * Loads and stores an image's colour map, up to 512 four-byte entries. KEXgetCMap takes the map
 * from the image's own file, right after the header, or for KEXIMG_2RUN from a second file named
 * in the header. It depends on KEXgetHeader having filled in the format and the swapped flag
 * first.
 */
#include <cstring>

#include "image/kex_image.h"
#include "image/kex_io.h"
#include "runtime/error.h"
#include "runtime/memory.h"

namespace {
bool cmapLenFits(const KEXImage* image) {
  return image->cmapLen >= 0 && image->cmapLen <= kKexCMapEntries;
}

int getCMapFile(KEXImage* image) {
  char cmapName[kex_at::cmapnameSize];
  getKexText(image->header, kex_at::cmapname, sizeof cmapName, cmapName);
  if (cmapName[0] == '\0') {
    Error("KEXgetCMap: no colormap for file\n");
    return 1;
  }
  // A colour-map file must hold its map itself; following a chain of named
  // files could loop forever.
  if (image->nested) {
    Error("KEXgetCMap: colormap file '%s' names another colormap\n", image->name);
    return 1;
  }
  Ref<KEXImage> other(KEXnewImage(image->mth));
  // Set before the open, because openImage reaches KEXgetCMap again and that call must already see
  // the flag.
  other->nested = 1;
  if (other->mth->openImage(other.get(), cmapName, 0) != 0) {
    Error("KEXgetCMap: error opening colormap\n");
    return 1;
  }
  if (kexStored(other.get()) != KEXIMG_COLORMAP) {
    Error("KEXgetCMap: error in colormap format '%s'\n", kexFormatName(image, other->format));
    return 1;
  }
  KEXfreeCMap(image->cmap);
  image->cmap = other->cmap;
  image->cmapLen = other->cmapLen;
  // The map now belongs to image; clearing the pointer keeps KEXfreeImage on other from freeing
  // it.
  other->cmap = nullptr;
  return 0;
}
}  // namespace

uint8_t* KEXnewCMap() {
  auto* cmap = static_cast<uint8_t*>(getBytes(kKexCMapBytes));
  std::memset(cmap, 0, kKexCMapBytes);
  return cmap;
}

void KEXfreeCMap(uint8_t* cmap) { freeBytes(cmap); }

int KEXgetCMap(KEXImage* image) {
  if (kexStored(image) == KEXIMG_2RUN) return getCMapFile(image);
  if (!cmapLenFits(image)) {
    Error("KEXgetCMap: Error bad colormap length (%d)\n", image->cmapLen);
    return 1;
  }
  if (!seekTo(image->fd, kKexTablesAt)) {
    Error("KEXgetCMap: Error seek\n");
    return 1;
  }
  ssize_t got = readUpTo(image->fd, image->cmap, static_cast<size_t>(image->cmapLen) * 4);
  if (got <= 0) {
    Error("KEXgetCMap: Error reading colormap\n");
    return 1;
  }
  // A short map is accepted and a partial entry dropped: 1026 bytes give 256 entries.
  image->cmapLen = static_cast<int32_t>(got / 4);
  if (image->swapped) KEXswapCMap(image->cmap);
  return 0;
}

int KEXputCMap(KEXImage* image) {
  // 512 entries from 0x400 end exactly at 0xC00, where the pixels begin, so a longer map would run
  // into them.
  if (!cmapLenFits(image)) {
    Error("KEXputCMap: Error bad colormap length (%d)\n", image->cmapLen);
    return 1;
  }
  if (!seekTo(image->fd, kKexTablesAt)) {
    Error("KEXputCMap: Error seek\n");
    return 1;
  }
  if (!writeAll(image->fd, image->cmap, static_cast<size_t>(image->cmapLen) * 4)) {
    Error("KEXputCMap: Error writing colormap\n");
    return 1;
  }
  return 0;
}
