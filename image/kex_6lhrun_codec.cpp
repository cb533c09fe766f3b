/*
 * Converts a row between memory and six-byte file runs: r, g, b, a and a 16-bit count. The readers
 * consume items until n pixels are covered, failing on a missing item or a run that would pass n.
 * Both writers go through putRun, which fixes the byte layout and fails when the stream gives no
 * slot; runs put before that stay in the stream.
 */
#include "image/kex_codec.h"

namespace {
// The count is unsigned, low byte first, in every byte order.
inline uint16_t itemCount(const uint8_t* item) {
  return static_cast<uint16_t>(item[4] | (item[5] << 8));
}

inline int putRun(FileStream* fs, uint8_t r, uint8_t g, uint8_t b, uint8_t a, uint16_t count) {
  uint8_t* slot = putFileItem(fs);
  if (slot == nullptr) return kCodecNoSlot;
  putPixel(slot, r, g, b, a);
  // Low byte first whatever image->swapped says, matching itemCount: 300 is stored as 2C 01.
  slot[4] = static_cast<uint8_t>(count);
  slot[5] = static_cast<uint8_t>(count >> 8);
  return 0;
}
}  // namespace

int runToRgba8(KEXImage* image, int32_t n, uint8_t* rgba8) {
  FileStream* fs = image->stream;
  int32_t left = n;
  while (left > 0) {
    const uint8_t* item = getFileItem(fs);
    if (item == nullptr) return kCodecMissingItem;
    int32_t count = itemCount(item);
    if (count > left) return kCodecRunTooLong;
    for (int32_t k = 0; k < count; ++k, rgba8 += 4) putPixel(rgba8, item[0], item[1], item[2], item[3]);
    left -= count;
  }
  // Pixels, not items: n once the row is covered, and 0 when n is zero or negative.
  return n - left;
}

int runToSbrun(KEXImage* image, int32_t n, SbRun* runs) {
  FileStream* fs = image->stream;
  SbRun* out = runs;
  int32_t left = n;
  while (left > 0) {
    const uint8_t* item = getFileItem(fs);
    if (item == nullptr) return kCodecMissingItem;
    int32_t count = itemCount(item);
    if (count > left) return kCodecRunTooLong;
    // An empty run covers nothing; dropping it keeps the output within n runs.
    if (count > 0) *out++ = runOf(item, static_cast<int16_t>(count));
    left -= count;
  }
  return static_cast<int>(out - runs);
}

int runFromRgba8(KEXImage* image, int32_t n, const uint8_t* rgba8) {
  if (n <= 0) return 0;
  FileStream* fs = image->stream;
  // Points at the first pixel of the run being counted, which later pixels are compared with.
  const uint8_t* open = rgba8;
  uint32_t count = 1;
  for (int32_t i = 1; i < n; ++i) {
    const uint8_t* p = rgba8 + 4 * i;
    // A run is cut only where its 16-bit count would overflow.
    if (p[0] == open[0] && p[1] == open[1] && p[2] == open[2] && p[3] == open[3] && count < 0xFFFF) {
      ++count;
      continue;
    }
    // Reached on a colour change or a full count: 70000 equal pixels become runs of 65535 and
    // 4465.
    if (putRun(fs, open[0], open[1], open[2], open[3], static_cast<uint16_t>(count)) != 0)
      return kCodecNoSlot;
    open = p;
    count = 1;
  }
  // The loop writes a run only when the next one starts, so the last is still pending here.
  return putRun(fs, open[0], open[1], open[2], open[3], static_cast<uint16_t>(count));
}

int runFromSbrun(KEXImage* image, int32_t m, const SbRun* runs) {
  FileStream* fs = image->stream;
  for (const SbRun* run = runs; run < runs + m; ++run) {
    // The cast restores counts above 32767: runToSbrun holds 40000 as -25536, and this turns it
    // back into 40000.
    if (putRun(fs, run->r, run->g, run->b, run->a, static_cast<uint16_t>(run->count)) != 0)
      return kCodecNoSlot;
  }
  return 0;
}
