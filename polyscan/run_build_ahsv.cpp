#include "polyscan/draw_spans_fused.h"
#include "polyscan/run_build.h"
#include "polyscan/run_build_ah.h"
#include "polyscan/run_build_rows.h"

namespace {
MergeState& startRow(Frame* f, int32_t r) {
  MergeState& m = f->merge;
  if (r != m.row) {
    m.row = r;
    m.p = 0;
  }
  return m;
}
}  // namespace

// Output row k from internal rows 2k + 2, 2k + 1, 2k with weights 1, 2, 1:
// every even row ends one output row and starts the next.
void mergeRun(Frame* f, int32_t r, int32_t, const uint8_t pixel[4], int32_t count) {
  const OutputDesc* od = f->od;
  MergeState& m = startRow(f, r);
  const RowSet s = rowSet(od, 0);
  if (r == f->topRow) {
    storeRun(s, m.p, pixel, count);
  } else if (r & 1) {
    addRun(f, s, m.p, pixel, count, 2);
  } else {
    addRun(f, s, m.p, pixel, count, 1, 2, r / 2);
    storeRun(s, m.p, pixel, count);
  }
  m.p = static_cast<int16_t>(m.p + count);
}

void bldRunAHSV(Frame* f, const PixelShade* piece, int32_t row, Fix1616 xs, Fix1616 xe) {
  bldRunAH<mergeRun>(f, piece->colour, row, xs, xe);
}

namespace {
void pieceAHSV(Frame* f, const uint8_t* c, int32_t row, Fix1616 xs, Fix1616 xe) { bldRunAH<mergeRun>(f, c, row, xs, xe); }
}  // namespace
void fusedAHSV(Frame* f, Span* s, Fix1616 x0, Fix1616 x1) { drawFused<pieceAHSV>(f, s, x0, x1); }
