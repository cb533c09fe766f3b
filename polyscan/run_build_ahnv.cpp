#include "polyscan/draw_spans_fused.h"
#include "polyscan/run_build.h"
#include "polyscan/run_build_ah.h"
#include "polyscan/run_build_rows.h"

namespace {
// One output row per internal row: runs go straight to the sinks.
void toSinks(Frame* f, int32_t row, int32_t x, const uint8_t pixel[4], int32_t count) {
  sendRun(f, pixel, x, row, count);
}
}  // namespace

void bldRunAHNV(Frame* f, const PixelShade* piece, int32_t row, Fix1616 xs, Fix1616 xe) {
  bldRunAH<toSinks>(f, piece->colour, row, xs, xe);
}

namespace {
void pieceAHNV(Frame* f, const uint8_t* c, int32_t row, Fix1616 xs, Fix1616 xe) { bldRunAH<toSinks>(f, c, row, xs, xe); }
}  // namespace
void fusedAHNV(Frame* f, Span* s, Fix1616 x0, Fix1616 x1) { drawFused<pieceAHNV>(f, s, x0, x1); }
