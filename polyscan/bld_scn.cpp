#include "polyscan/bld_scn.h"

#include <cstring>

#include "polyscan/frame.h"
#include "polyscan/output_desc.h"

namespace {
Fix1616 rowEnd(const OutputDesc* od) { return static_cast<Fix1616>(od->width) * kOne1616; }

// Pieces are kept inside [0, W): polygons reaching outside the raster
// (not clipped as promised) must not break the tiling of the row.
void emit(Frame* f, const PixelShade* piece, int32_t row, Fix1616 x0, Fix1616 x1) {
  const Fix1616 end = rowEnd(f->od);
  if (x0 < 0) x0 = 0;
  if (x1 > end) x1 = end;
  if (x1 <= x0) return;
  f->od->runMth(f, piece, row, x0, x1);
}

void completeRow(Frame* f) {
  RowBuildState& rb = f->row;
  const Fix1616 end = rowEnd(f->od);
  if (rb.x < end) emit(f, &rb.background, rb.row, rb.x, end);
  rb.x = end;
}

// Completes the current row and fills every row down to (not including) `to`.
void fillRowsTo(Frame* f, int32_t to) {
  RowBuildState& rb = f->row;
  completeRow(f);
  for (int32_t r = rb.row - 1; r > to; --r) emit(f, &rb.background, r, 0, rowEnd(f->od));
}
}  // namespace

void bldScnStart(Frame* f, int32_t row, Fix1616 x) {
  RowBuildState& rb = f->row;
  if (rb.row == -5) rb.row = f->topRow;
  if (row != rb.row) {
    fillRowsTo(f, row);
    rb.row = row;
    rb.x = 0;
  }
  if (x > rb.x) emit(f, &rb.background, rb.row, rb.x, x);
}

void bldScn(Frame* f, int32_t row, int32_t n, Fix1616 x, const PixelShade* pieces) {
  RowBuildState& rb = f->row;
  bldScnStart(f, row, x);
  // Neighbouring pieces of one colour go on as one piece: the run builders
  // weigh coverage linearly and the sinks join equal runs, so every pixel
  // comes out the same with fewer calls.
  for (int32_t i = 0; i < n;) {
    Fix1616 end = x + pieces[i].coverage;
    int32_t j = i + 1;
    for (; j < n && std::memcmp(pieces[j].colour, pieces[i].colour, 4) == 0; ++j) end += pieces[j].coverage;
    emit(f, &pieces[i], rb.row, x, end);
    x = end;
    i = j;
  }
  if (x > rb.x) rb.x = x;
}

void finishPix(Frame* f) {
  RowBuildState& rb = f->row;
  if (rb.row == -5) {
    rb.row = f->topRow;
    rb.x = 0;
  }
  fillRowsTo(f, f->bottomRow - 1);
  rb.row = 0;
}
