#pragma once
#include <cstdint>

#include "polyscan/pixel_shade.h"

struct OutputDesc;
struct Skeleton;

// Where the row builder stands: rows are emitted from the top row down,
// each from x = 0 to W without gaps.
struct RowBuildState {
  int32_t row = -5;  // -5: not started
  Fix1616 x = 0;
  PixelShade background{};  // transparent black, no filter
};
RowBuildState& rowBuildState();
void initRowBuild();

// Emits n pieces starting at x on the skeleton's line, after background
// for every row and gap passed over.
void bldScn(Skeleton* skeleton, OutputDesc* od, int32_t n, Fix1616 x, const PixelShade* pieces);
// Background for the rest of the frame.
void finishPix(OutputDesc* od);
