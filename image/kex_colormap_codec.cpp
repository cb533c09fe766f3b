#include "image/kex_codec.h"

namespace {
// The next colour-map entry handed out as a row, or null past the map.
inline const uint8_t* nextEntry(KEXImage* image) {
  if (image->cmapRow < 0 || image->cmapRow >= image->cmapLen || image->cmapRow >= kKexCMapEntries)
    return nullptr;
  return image->cmap + 4 * image->cmapRow++;
}

// An entry is one 32-bit number for byte swapping.
inline void putEntry(const KEXImage* image, uint8_t* slot, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  if (image->swapped) {
    putPixel(slot, a, b, g, r);
  } else {
    putPixel(slot, r, g, b, a);
  }
}
}  // namespace

// Rows of a colour map come from the map read at open, not from the file.
int cmapToRgba8(KEXImage* image, int32_t n, uint8_t* rgba8) {
  const uint8_t* entry = nextEntry(image);
  if (entry == nullptr) return kCodecMissingItem;
  for (int32_t i = 0; i < n; ++i, rgba8 += 4) putPixel(rgba8, entry[0], entry[1], entry[2], entry[3]);
  return 1;
}

int cmapToSbrun(KEXImage* image, int32_t n, SbRun* runs) {
  const uint8_t* entry = nextEntry(image);
  if (entry == nullptr) return kCodecMissingItem;
  runs[0] = runOf(entry, static_cast<int16_t>(n));
  return 1;
}

int cmapFromRgba8(KEXImage* image, int32_t n, const uint8_t* rgba8) {
  FileStream* fs = image->stream;
  for (int32_t i = 0; i < n; ++i, rgba8 += 4) {
    uint8_t* slot = putFileItem(fs);
    if (slot == nullptr) return kCodecNoSlot;
    putEntry(image, slot, rgba8[0], rgba8[1], rgba8[2], rgba8[3]);
  }
  return 0;
}

int cmapFromSbrun(KEXImage* image, int32_t m, const SbRun* runs) {
  FileStream* fs = image->stream;
  for (const SbRun* run = runs; run < runs + m; ++run) {
    for (int32_t k = 0; k < run->count; ++k) {
      uint8_t* slot = putFileItem(fs);
      if (slot == nullptr) return kCodecNoSlot;
      putEntry(image, slot, run->r, run->g, run->b, run->a);
    }
  }
  return 0;
}
