#include "polyscan/bld_scn.h"

#include <cstring>

#include "polyscan/output_desc.h"
#include "polyscan/skeleton.h"

namespace {
RowBuildState gRow;

Fix1616 rowEnd(const OutputDesc* od) { return static_cast<Fix1616>(od->width) * kOne1616; }

// Pieces are kept inside [0, W): polygons reaching outside the raster
// (not clipped as promised) must not break the tiling of the row.
void emit(OutputDesc* od, const PixelShade* piece, int32_t row, Fix1616 x0, Fix1616 x1) {
  const Fix1616 end = rowEnd(od);
  if (x0 < 0) x0 = 0;
  if (x1 > end) x1 = end;
  if (x1 <= x0) return;
  od->runMth(od, piece, row, x0, x1);
}

void completeRow(OutputDesc* od) {
  const Fix1616 end = rowEnd(od);
  if (gRow.x < end) emit(od, &gRow.background, gRow.row, gRow.x, end);
  gRow.x = end;
}

// Completes the current row and fills every row down to (not including) `to`.
void fillRowsTo(OutputDesc* od, int32_t to) {
  completeRow(od);
  for (int32_t r = gRow.row - 1; r > to; --r) emit(od, &gRow.background, r, 0, rowEnd(od));
}
}  // namespace

RowBuildState& rowBuildState() { return gRow; }

void initRowBuild() { gRow = RowBuildState{}; }

void bldScn(Skeleton* skeleton, OutputDesc* od, int32_t n, Fix1616 x, const PixelShade* pieces) {
  if (gRow.row == -5) gRow.row = od->height - 1;
  if (skeleton->lineCnt != gRow.row) {
    fillRowsTo(od, skeleton->lineCnt);
    gRow.row = skeleton->lineCnt;
    gRow.x = 0;
  }
  if (x > gRow.x) emit(od, &gRow.background, gRow.row, gRow.x, x);
  // Neighbouring pieces of one colour go on as one piece: the run builders
  // weigh coverage linearly and the sinks join equal runs, so every pixel
  // comes out the same with fewer calls.
  for (int32_t i = 0; i < n;) {
    Fix1616 end = x + pieces[i].coverage;
    int32_t j = i + 1;
    for (; j < n && std::memcmp(pieces[j].colour, pieces[i].colour, 4) == 0; ++j) end += pieces[j].coverage;
    emit(od, &pieces[i], gRow.row, x, end);
    x = end;
    i = j;
  }
  if (x > gRow.x) gRow.x = x;
}

void finishPix(OutputDesc* od) {
  if (gRow.row == -5) {
    gRow.row = od->height - 1;
    gRow.x = 0;
  }
  fillRowsTo(od, -1);
  gRow.row = 0;
}
