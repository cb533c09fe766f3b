#pragma once
// The vertical filters' run-length coded row sets and the hand-over of
// finished runs to the sinks, shared by the run builders.
#include <cstdint>

#include "polyscan/frame.h"
#include "polyscan/output_desc.h"

// Offers a run to both sinks (one that is off is a no-op).
inline void sendRun(Frame* f, const uint8_t pixel[4], int32_t x, int32_t row, int32_t count) {
  f->od->sinkMths[0](f, pixel, 0, x, row, count);
  f->od->sinkMths[1](f, pixel, 1, x, row, count);
}

// Five buffers of W entries: at a position where a stored run starts, its
// length and its r, g, b, a sums; entries inside a run are unused.
struct RowSet {
  int16_t* len;
  int16_t* sum[4];
};
inline RowSet rowSet(const OutputDesc* od, int which) {
  int16_t* const* b = od->rowBufs + 5 * which;
  return {b[0], {b[1], b[2], b[3], b[4]}};
}

// The run at p becomes count pixels of colour c (weight 1).
inline void storeRun(const RowSet& s, int32_t p, const uint8_t c[4], int32_t count) {
  s.len[p] = static_cast<int16_t>(count);
  for (int k = 0; k < 4; ++k) s.sum[k][p] = c[k];
}

// Adds w * c to the stored runs under [p, p + count), splitting the last one
// where the new run ends. With emitShift >= 0 each run is then sent, its sums
// shifted right, at output row outRow.
inline void addRun(Frame* f, const RowSet& s, int32_t p, const uint8_t c[4], int32_t count, int32_t w,
                   int32_t emitShift = -1, int32_t outRow = 0) {
  while (count > 0) {
    int32_t len = s.len[p];
    if (len <= 0) {
      // Nothing stored here yet (a row set that missed its first row):
      // start from empty sums rather than loop for ever.
      len = count;
      storeRun(s, p, c, count);
      for (int k = 0; k < 4; ++k) s.sum[k][p] = 0;
    } else if (len > count) {
      const int32_t q = p + count;
      s.len[q] = static_cast<int16_t>(len - count);
      for (int k = 0; k < 4; ++k) s.sum[k][q] = s.sum[k][p];
      s.len[p] = static_cast<int16_t>(count);
      len = count;
    }
    for (int k = 0; k < 4; ++k) s.sum[k][p] = static_cast<int16_t>(s.sum[k][p] + w * c[k]);
    if (emitShift >= 0) {
      const uint8_t out[4] = {static_cast<uint8_t>(s.sum[0][p] >> emitShift),
                              static_cast<uint8_t>(s.sum[1][p] >> emitShift),
                              static_cast<uint8_t>(s.sum[2][p] >> emitShift),
                              static_cast<uint8_t>(s.sum[3][p] >> emitShift)};
      sendRun(f, out, p, outRow, len);
    }
    count -= len;
    p += len;
  }
}
