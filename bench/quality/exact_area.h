#pragma once
// The exact box-filtered picture of opaque, flat, non-overlapping
// triangles: each pixel's coverage by each triangle, found by clipping the
// triangle against the pixel square in double precision.
#include <cstdint>
#include <vector>

#include "bench/quality/picture.h"
#include "bench/quality/ref_scene.h"

struct FlatTriangle {
  double x[3], y[3];  // raster coordinates, y up
  float rgba[4];      // associated alpha, 0-255
};

// Area of the triangle inside the pixel square [px, px+1) x [py, py+1).
double pixelCoverage(const FlatTriangle& t, int32_t px, int32_t py);

// Sum over triangles of coverage x colour on transparent black; pixel
// (i, r) of the raster is picture row height - 1 - r.
Picture exactAreaPicture(const std::vector<FlatTriangle>& triangles, int32_t width, int32_t height);

// The scene's triangles with their composited colour over black; 1 with a
// message when one is not opaque and flat.
int flatTrianglesOf(const RefScene& scene, std::vector<FlatTriangle>* out);
