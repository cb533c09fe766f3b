/*
 * Expands a file of single bytes into pixels or runs, pulling one item per pixel from the image's
 * stream and giving up with a fault when an item is missing.
 */
#include "image/kex_codec.h"

// A byte v reads as the pixel (v, v, v, v).
int byteToRgba8(KEXImage* image, int32_t n, uint8_t* rgba8) {
  FileStream* fs = image->stream;
  for (int32_t i = 0; i < n; ++i, rgba8 += 4) {
    const uint8_t* item = getFileItem(fs);
    if (item == nullptr) return kCodecMissingItem;
    putPixel(rgba8, item[0], item[0], item[0], item[0]);
  }
  return n;
}

int byteToSbrun(KEXImage* image, int32_t n, SbRun* runs) {
  FileStream* fs = image->stream;
  int32_t last = -1;  // the open run
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t* item = getFileItem(fs);
    if (item == nullptr) return kCodecMissingItem;
    uint8_t v = item[0];
    // Comparing r is enough, as the four channels are equal in each run built here. Bytes 7 7 9
    // give two runs with counts 2 and 1; without repeats the caller needs room for n runs.
    if (last >= 0 && runs[last].r == v) {
      ++runs[last].count;
    } else {
      runs[++last] = SbRun{v, v, v, v, 1};
    }
  }
  return last + 1;
}
