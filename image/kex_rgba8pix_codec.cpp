/*
 * Moves pixels between memory and the stream of a KEX image whose items each hold one r, g, b, a
 * pixel, singly or as runs of equal pixels. Readers return the number of pixels or runs and
 * writers return 0; a missing item or slot ends the call at once with its code.
 */
#include "image/kex_codec.h"

int pixToRgba8(KEXImage* image, int32_t n, uint8_t* rgba8) {
  FileStream* fs = image->stream;
  for (int32_t i = 0; i < n; ++i, rgba8 += 4) {
    const uint8_t* item = getFileItem(fs);
    if (item == nullptr) return kCodecMissingItem;
    putPixel(rgba8, item[0], item[1], item[2], item[3]);
  }
  return n;
}

// The caller needs room for n runs, the case where no neighbours match. Pixels A A B give counts 2
// and 1 and return 2.
int pixToSbrun(KEXImage* image, int32_t n, SbRun* runs) {
  FileStream* fs = image->stream;
  int32_t last = -1;  // the open run
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t* item = getFileItem(fs);
    if (item == nullptr) return kCodecMissingItem;
    if (last >= 0 && samePixel(runs[last], item)) {
      ++runs[last].count;
    } else {
      runs[++last] = runOf(item, 1);
    }
  }
  return last + 1;
}

int pixFromRgba8(KEXImage* image, int32_t n, const uint8_t* rgba8) {
  FileStream* fs = image->stream;
  for (int32_t i = 0; i < n; ++i, rgba8 += 4) {
    uint8_t* slot = putFileItem(fs);
    if (slot == nullptr) return kCodecNoSlot;
    putPixel(slot, rgba8[0], rgba8[1], rgba8[2], rgba8[3]);
  }
  return 0;
}

int pixFromSbrun(KEXImage* image, int32_t m, const SbRun* runs) {
  FileStream* fs = image->stream;
  for (const SbRun* run = runs; run < runs + m; ++run) {
    for (int32_t k = 0; k < run->count; ++k) {
      uint8_t* slot = putFileItem(fs);
      if (slot == nullptr) return kCodecNoSlot;
      putPixel(slot, run->r, run->g, run->b, run->a);
    }
  }
  return 0;
}
