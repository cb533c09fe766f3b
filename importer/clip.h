#pragma once
#include <array>

#include "importer/camera.h"

// An eye-space vertex: position (x, y, z) in values 0-2, then the values
// that travel with it (the normal, texture coordinates u, v and a colour
// r, g, b, a). Clipping interpolates all of them.
inline constexpr int kClipVals = 12;
struct ClipVert {
  float v[kClipVals];
};

// a x + b y + c z + d >= 0 is inside.
struct ClipPlane {
  float a, b, c, d;
};
// Near, far and the four sides of the view pyramid (a box in an
// orthographic view).
inline constexpr int kClipPlanes = 6;
using ClipVolume = std::array<ClipPlane, kClipPlanes>;
ClipVolume clipVolumeOf(const View& view);

// Each plane adds at most one vertex to a convex polygon.
inline constexpr int kMaxClipVerts = 3 + kClipPlanes;

// Clips the convex polygon in[0..n) against every plane of the volume into
// out (room for kMaxClipVerts); returns its vertex count, 0 when nothing is
// left. n must be at most 3.
int clipPolygon(const ClipVolume& volume, const ClipVert* in, int n, ClipVert* out);
