#include "polyscan/run_build.h"
#include "polyscan/run_build_rows.h"

// Each pixel takes the colour of the piece its right edge lies in; pieces
// inside one pixel never show.
void bldRunNHNV(Frame* f, const PixelShade* piece, int32_t row, Fix1616 xs, Fix1616 xe) {
  RunBuildState& st = f->build;
  if (row != st.row) {
    st.row = row;
    st.x = 0;
  }
  const int32_t n = (xe >> 16) - (xs >> 16);
  if (n == 0) return;
  sendRun(f, piece->colour, st.x, row, n);
  st.x = static_cast<int16_t>(st.x + n);
}
