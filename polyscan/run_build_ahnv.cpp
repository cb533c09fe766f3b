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
  bldRunAH<toSinks>(f, piece, row, xs, xe);
}
