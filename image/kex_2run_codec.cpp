/*
 * Converts a row between two-byte colour-map runs in the stream and pixels or runs in memory. The
 * readers take items until n pixels are covered and fail when an item is missing or a run would
 * pass n. Two of them look colours up in image->cmap, which must be filled first; indexToTbrun
 * keeps the index instead. The caller's buffer needs room for n pixels or n runs.
 */
#include "image/kex_codec.h"

namespace {
// One 16-bit number: count in bits 15 to 9, colour-map index in bits 8 to 0.
inline uint16_t itemValue(const KEXImage* image, const uint8_t* item) {
  // A swapped file holds the high byte first; building the number from bytes also avoids any
  // alignment need.
  return image->swapped ? static_cast<uint16_t>((item[0] << 8) | item[1])
                        : static_cast<uint16_t>(item[0] | (item[1] << 8));
}
inline int32_t runCount(uint16_t value) { return value >> 9; }
inline int32_t runIndex(uint16_t value) { return value & 0x1FF; }
}  // namespace

int indexToRgba8(KEXImage* image, int32_t n, uint8_t* rgba8) {
  FileStream* fs = image->stream;
  int32_t left = n;
  int taken = 0;
  while (left > 0) {
    const uint8_t* item = getFileItem(fs);
    if (item == nullptr) return kCodecMissingItem;
    uint16_t value = itemValue(image, item);
    int32_t count = runCount(value);
    // Checked before any pixel of the run is written. With n = 10, a run of 6 followed by one of 5
    // fails, but the first 6 pixels are already in the buffer.
    if (count > left) return kCodecRunTooLong;
    const uint8_t* entry = image->cmap + 4 * runIndex(value);  // 512 entries: always inside
    for (int32_t k = 0; k < count; ++k, rgba8 += 4) putPixel(rgba8, entry[0], entry[1], entry[2], entry[3]);
    left -= count;
    ++taken;
  }
  // Counts file items, not pixels: runs of 6, 0 and 4 return 3.
  return taken;
}

int indexToSbrun(KEXImage* image, int32_t n, SbRun* runs) {
  FileStream* fs = image->stream;
  SbRun* out = runs;
  int32_t left = n;
  while (left > 0) {
    const uint8_t* item = getFileItem(fs);
    if (item == nullptr) return kCodecMissingItem;
    uint16_t value = itemValue(image, item);
    int32_t count = runCount(value);
    if (count > left) return kCodecRunTooLong;
    // Empty runs are dropped, so each kept run covers a pixel and the output stays within n runs.
    if (count > 0) *out++ = runOf(image->cmap + 4 * runIndex(value), static_cast<int16_t>(count));
    left -= count;
  }
  return static_cast<int>(out - runs);
}

int indexToTbrun(KEXImage* image, int32_t n, TbRun* runs) {
  FileStream* fs = image->stream;
  TbRun* out = runs;
  int32_t left = n;
  while (left > 0) {
    const uint8_t* item = getFileItem(fs);
    if (item == nullptr) return kCodecMissingItem;
    uint16_t value = itemValue(image, item);
    int32_t count = runCount(value);
    if (count > left) return kCodecRunTooLong;
    if (count > 0) {
      out->count = static_cast<uint8_t>(count);
      out->index = static_cast<uint16_t>(runIndex(value));
      ++out;
    }
    left -= count;
  }
  return static_cast<int>(out - runs);
}

int indexFromTbrun(KEXImage* image, int32_t m, const TbRun* runs) {
  FileStream* fs = image->stream;
  for (const TbRun* run = runs; run < runs + m; ++run) {
    uint8_t* slot = putFileItem(fs);
    if (slot == nullptr) return kCodecNoSlot;
    // Count 3 with index 5 gives 3 * 512 + 5 = 1541, or 0x0605, stored as 05 06, or as 06 05 when
    // swapped.
    auto value = static_cast<uint16_t>((run->count << 9) | run->index);  // 16 bits kept
    slot[0] = static_cast<uint8_t>(image->swapped ? value >> 8 : value);
    slot[1] = static_cast<uint8_t>(image->swapped ? value : value >> 8);
  }
  return 0;
}
