#include <utility>

#include "polyscan/draw_spans_fused.h"
#include "polyscan/run_build.h"
#include "polyscan/run_build_ah.h"
#include "polyscan/run_build_rows.h"

// Output row k from internal rows 4k + 6 down to 4k with weights
// 1, 2, 3, 4, 3, 2, 1. Consecutive output rows share three internal rows, so
// two sets are open at a time; they swap roles on every row with r mod 4 = 3.
// The top three rows feed only the next set, the bottom three only the
// current one.
void mergeRun4(Frame* f, int32_t r, int32_t, const uint8_t pixel[4], int32_t count) {
  const OutputDesc* od = f->od;
  MergeState& m = f->merge;
  if (r != m.row) {
    m.row = r;
    m.p = 0;
    if ((r & 3) == 3) std::swap(m.cur, m.next);
    m.top = r >= f->topRow - 2;
    m.bottom = r < 3;
  }
  const RowSet cur = rowSet(od, m.cur);
  const RowSet next = rowSet(od, m.next);
  switch (r & 3) {
    case 2:
      if (!m.top) addRun(f, cur, m.p, pixel, count, 3);
      if (!m.bottom) storeRun(next, m.p, pixel, count);
      break;
    case 1:
      if (!m.top) addRun(f, cur, m.p, pixel, count, 2);
      if (!m.bottom) addRun(f, next, m.p, pixel, count, 2);
      break;
    case 0:
      if (!m.top) addRun(f, cur, m.p, pixel, count, 1, 4, r / 4);
      if (!m.bottom) addRun(f, next, m.p, pixel, count, 3);
      break;
    default:
      addRun(f, cur, m.p, pixel, count, 4);
      break;
  }
  m.p = static_cast<int16_t>(m.p + count);
}

void bldRun4(Frame* f, const PixelShade* piece, int32_t row, Fix1616 xs, Fix1616 xe) {
  bldRunAH<mergeRun4>(f, piece->colour, row, xs, xe);
}

namespace {
void piece4(Frame* f, const uint8_t* c, int32_t row, Fix1616 xs, Fix1616 xe) { bldRunAH<mergeRun4>(f, c, row, xs, xe); }
}  // namespace
void fused4(Frame* f, Span* s, Fix1616 x0, Fix1616 x1) { drawFused<piece4>(f, s, x0, x1); }
