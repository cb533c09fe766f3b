#pragma once
#include <cstdint>

#include "shading/fix_point.h"

struct Skeleton;

// The texture scale of the pixel being shaded: texDepthScale times its eye
// depth, set by unDoXYZ and unDoZ under perspective and read by unDoUV.
struct PerspState {
  float texScale = 0.0f;
};
PerspState& perspState();
void initPerspState();

// Parallel projection: the clipping record's projection is 0.0 (or there is
// no record).
bool skeletonParallel(const Skeleton* skeleton);

// Eye-space position of the span point xyz (cur[6..8]: x, y, depth).
void unDoXYZ(const Skeleton* skeleton, const int32_t xyz[3], int32_t eye[3]);
// Only the eye depth and the texture scale.
void unDoZ(const Skeleton* skeleton, const int32_t xyz[3], int32_t eye[3]);
// Texture coordinates scaled by the texture scale.
void unDoUV(const Fix1616 uv[2], Fix1616 out[2]);
