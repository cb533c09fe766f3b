#include "polyscan/run_build.h"
#include "polyscan/run_build_ah.h"
#include "polyscan/run_build_rows.h"

namespace {
// One output row per internal row: runs go straight to the sinks.
void toSinks(OutputDesc* od, const uint8_t pixel[4], int32_t count) {
  const RunBuildState& st = runBuildState();
  sendRun(od, pixel, st.x, st.row, count);
}
}  // namespace

void bldRunAHNV(OutputDesc* od, const PixelShade* piece, int32_t row, Fix1616 xs, Fix1616 xe) {
  bldRunAH<toSinks>(od, piece, row, xs, xe);
}
