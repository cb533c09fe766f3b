#pragma once
#include <cstdint>

#include "scene/fix_point.h"
#include "shading/shade_frame.h"

// Eye-space position of the span point xyz (cur[6..8]: x, y, depth), by the
// frame's projection.
void unDoXYZ(ShadeFrame* frame, const int32_t xyz[3], int32_t eye[3]);
// The two projections, for callers that choose once per span.
void unDoXYZParallel(const EyeMap& e, const int32_t xyz[3], int32_t eye[3]);
void unDoXYZPersp(const EyeMap& e, const int32_t xyz[3], int32_t eye[3], PerspState* persp);
// Only the eye depth and the texture scale.
void unDoZ(const EyeMap& e, const int32_t xyz[3], int32_t eye[3], PerspState* persp);
// Texture coordinates scaled by the texture scale.
void unDoUV(const PerspState& persp, const Fix1616 uv[2], Fix1616 out[2]);
