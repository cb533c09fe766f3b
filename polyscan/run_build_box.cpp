#include <bit>
#include <cstdint>

#include "polyscan/frame.h"
#include "polyscan/output_desc.h"
#include "polyscan/draw_spans_fused.h"
#include "polyscan/run_build.h"
#include "polyscan/run_build_rows.h"

namespace {
// The box filters' row set: like RowSet, with 32-bit sums.
struct WideRowSet {
  int32_t* len;
  int32_t* sum[4];
};
WideRowSet wideRowSet(const OutputDesc* od) {
  int32_t* const* b = od->wideBufs;
  return {b[0], {b[1], b[2], b[3], b[4]}};
}

// Output row k from internal rows N k + N - 1 down to N k, each with weight
// 1: the top one stores, the others add, the bottom one emits. A row's
// value is its coverage sum across (2^Bits per pixel); the emitted pixel is
// the whole sum divided by N 2^Bits, rounded to nearest, so a uniform colour
// comes out unchanged and full coverage of alpha 255 stays 255.
template <int N, int Bits>
void mergeBox(Frame* f, int32_t r, int32_t p, const uint32_t c[4], int32_t count) {
  static_assert((N & (N - 1)) == 0 && N >= 2, "N a power of two, at least 2");
  constexpr int32_t kShift = Bits + std::countr_zero(static_cast<unsigned>(N));
  constexpr int32_t kHalf = 1 << (kShift - 1);
  const WideRowSet s = wideRowSet(f->od);
  const int32_t phase = r & (N - 1);
  if (phase == N - 1) {
    s.len[p] = count;
    for (int k = 0; k < 4; ++k) s.sum[k][p] = static_cast<int32_t>(c[k]);
    return;
  }
  while (count > 0) {
    int32_t len = s.len[p];
    if (len > count) {
      const int32_t q = p + count;
      s.len[q] = len - count;
      for (int k = 0; k < 4; ++k) s.sum[k][q] = s.sum[k][p];
      s.len[p] = count;
      len = count;
    }
    for (int k = 0; k < 4; ++k) s.sum[k][p] += static_cast<int32_t>(c[k]);
    if (phase == 0) {
      const uint8_t out[4] = {static_cast<uint8_t>((s.sum[0][p] + kHalf) >> kShift),
                              static_cast<uint8_t>((s.sum[1][p] + kHalf) >> kShift),
                              static_cast<uint8_t>((s.sum[2][p] + kHalf) >> kShift),
                              static_cast<uint8_t>((s.sum[3][p] + kHalf) >> kShift)};
      sendRun(f, out, p, r / N, len);
    }
    count -= len;
    p += len;
  }
}

// The horizontal half: as the AH builders, with piece ends truncated to
// 1 / 2^Bits pixel, but a pixel is passed on as its coverage sum (weights
// summing to 2^Bits) instead of being divided here.
template <int N, int Bits>
void bldRunBox(Frame* f, const uint8_t* c, int32_t row, Fix1616 xs, Fix1616 xe) {
  constexpr int32_t kFracShift = 16 - Bits;
  constexpr int32_t kMask = (1 << Bits) - 1;
  RunBuildState& st = f->build;
  if (row != st.row) {
    st.row = row;
    st.x = 0;
  }
  const int32_t fs = (xs >> kFracShift) & kMask;
  const int32_t fe = (xe >> kFracShift) & kMask;
  int32_t n = (xe >> 16) - (xs >> 16);
  // acc holds at most 255 * 2^Bits: 65280 for Bits = 8 fits its 16 bits.
  if (n == 0) {
    const int32_t w = fe - fs;
    for (int k = 0; k < 4; ++k) st.acc[k] = static_cast<uint16_t>(st.acc[k] + c[k] * w);
    return;
  }
  if (fs > 0) {
    const int32_t w = (1 << Bits) - fs;
    uint32_t sums[4];
    for (int k = 0; k < 4; ++k) {
      sums[k] = static_cast<uint32_t>(st.acc[k] + c[k] * w);
      st.acc[k] = 0;
    }
    mergeBox<N, Bits>(f, row, st.x, sums, 1);
    ++st.x;
    --n;
  }
  if (n > 0) {
    const uint32_t whole[4] = {uint32_t{c[0]} << Bits, uint32_t{c[1]} << Bits, uint32_t{c[2]} << Bits,
                               uint32_t{c[3]} << Bits};
    mergeBox<N, Bits>(f, row, st.x, whole, n);
    st.x = static_cast<int16_t>(st.x + n);
  }
  if (fe > 0) {
    for (int k = 0; k < 4; ++k) st.acc[k] = static_cast<uint16_t>(c[k] * fe);
  }
}
}  // namespace

void bldRunBox4(Frame* f, const PixelShade* piece, int32_t row, Fix1616 xs, Fix1616 xe) {
  bldRunBox<4, 4>(f, piece->colour, row, xs, xe);
}
void bldRunBox16(Frame* f, const PixelShade* piece, int32_t row, Fix1616 xs, Fix1616 xe) {
  bldRunBox<16, 4>(f, piece->colour, row, xs, xe);
}
void bldRunBox4F(Frame* f, const PixelShade* piece, int32_t row, Fix1616 xs, Fix1616 xe) {
  bldRunBox<4, 8>(f, piece->colour, row, xs, xe);
}
void bldRunBox16F(Frame* f, const PixelShade* piece, int32_t row, Fix1616 xs, Fix1616 xe) {
  bldRunBox<16, 8>(f, piece->colour, row, xs, xe);
}

void fusedBox4(Frame* f, Span* s, Fix1616 x0, Fix1616 x1) { drawFused<bldRunBox<4, 4>, true>(f, s, x0, x1); }
void fusedBox16(Frame* f, Span* s, Fix1616 x0, Fix1616 x1) { drawFused<bldRunBox<16, 4>, true>(f, s, x0, x1); }
void fusedBox4F(Frame* f, Span* s, Fix1616 x0, Fix1616 x1) { drawFused<bldRunBox<4, 8>, true>(f, s, x0, x1); }
void fusedBox16F(Frame* f, Span* s, Fix1616 x0, Fix1616 x1) { drawFused<bldRunBox<16, 8>, true>(f, s, x0, x1); }
