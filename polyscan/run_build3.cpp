#include "polyscan/draw_spans_fused.h"
#include "polyscan/run_build.h"
#include "polyscan/run_build_ah.h"
#include "polyscan/run_build_rows.h"

// Output row k from internal rows 3k + 3 down to 3k with weights 1, 3, 3, 1:
// every row that is a multiple of 3 ends one output row and starts the next.
void mergeRun3(Frame* f, int32_t r, int32_t, const uint8_t pixel[4], int32_t count) {
  const OutputDesc* od = f->od;
  MergeState& m = f->merge;
  if (r != m.row) {
    m.row = r;
    m.p = 0;
  }
  const RowSet s = rowSet(od, 0);
  if (r % 3 != 0) {
    addRun(f, s, m.p, pixel, count, 3);
  } else {
    if (r != f->topRow) addRun(f, s, m.p, pixel, count, 1, 3, r / 3);
    storeRun(s, m.p, pixel, count);
  }
  m.p = static_cast<int16_t>(m.p + count);
}

void bldRun3(Frame* f, const PixelShade* piece, int32_t row, Fix1616 xs, Fix1616 xe) {
  bldRunAH<mergeRun3>(f, piece->colour, row, xs, xe);
}

namespace {
void piece3(Frame* f, const uint8_t* c, int32_t row, Fix1616 xs, Fix1616 xe) { bldRunAH<mergeRun3>(f, c, row, xs, xe); }
}  // namespace
void fused3(Frame* f, Span* s, Fix1616 x0, Fix1616 x1) { drawFused<piece3>(f, s, x0, x1); }
