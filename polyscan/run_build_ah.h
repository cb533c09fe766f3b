#pragma once
// The horizontal half shared by every AH builder: pieces are averaged into
// pixels by their coverage in whole sixteenths; complete pixels and runs of
// whole pixels go to Out (the sinks, or a vertical filter).
#include <cstdint>

#include "polyscan/frame.h"
#include "polyscan/run_build.h"

template <void (*Out)(Frame* f, int32_t row, int32_t x, const uint8_t pixel[4], int32_t count)>
inline void bldRunAH(Frame* f, const uint8_t* c, int32_t row, Fix1616 xs, Fix1616 xe) {
  RunBuildState& st = f->build;
  if (row != st.row) {
    st.row = row;
    st.x = 0;
  }
  const int32_t fs = (xs >> 12) & 0xF;
  const int32_t fe = (xe >> 12) & 0xF;
  int32_t n = (xe >> 16) - (xs >> 16);
  if (n == 0) {
    // Truncating both ends to sixteenths keeps a pixel's weights summing to
    // 16; a piece without a sixteenth boundary inside gets none.
    const uint16_t w = kCoverWeight[fe - fs];
    for (int k = 0; k < 4; ++k) st.acc[k] = static_cast<uint16_t>(st.acc[k] + c[k] * w);
    return;
  }
  if (fs > 0) {
    const uint16_t w = kCoverWeight[16 - fs];
    for (int k = 0; k < 4; ++k) {
      st.pixel[k] = static_cast<uint8_t>((st.acc[k] + c[k] * w) >> 4);
      st.acc[k] = 0;
    }
    Out(f, st.row, st.x, st.pixel, 1);
    ++st.x;
    --n;
  }
  if (n > 0) {
    Out(f, st.row, st.x, c, n);
    st.x = static_cast<int16_t>(st.x + n);
  }
  if (fe > 0) {
    const uint16_t w = kCoverWeight[fe];
    for (int k = 0; k < 4; ++k) st.acc[k] = static_cast<uint16_t>(c[k] * w);
  }
}
