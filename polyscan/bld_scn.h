#pragma once
#include <cstdint>

#include "shading/pixel_shade.h"

struct Frame;

// Where the row builder stands: rows are emitted from the top row down,
// each from x = 0 to W without gaps.
struct RowBuildState {
  int32_t row = -5;  // -5: not started
  Fix1616 x = 0;
  PixelShade background{};  // transparent black, no filter
};
// Emits n pieces starting at x on internal row `row`, after background for
// every row and gap passed over.
void bldScn(Frame* frame, int32_t row, int32_t n, Fix1616 x, const PixelShade* pieces);
// bldScn's first half, for pieces handed to the run builder directly:
// background for every row and gap passed over up to x on row `row`. The
// caller then emits its pieces from x and sets the row's x to where they end.
void bldScnStart(Frame* frame, int32_t row, Fix1616 x);
// Background for the rest of the frame.
void finishPix(Frame* frame);
