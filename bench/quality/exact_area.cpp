/*
 * Computes a picture by area instead of by sampling: each triangle is cut down to each pixel
 * square it may touch, and the area left, from 0 to 1, weights its colour. flatTrianglesOf
 * supplies the input from a RefScene, and must succeed first because one colour per triangle is
 * all this method can represent.
 */
#include "bench/quality/exact_area.h"

#include <algorithm>
#include <cmath>

#include "bench/quality/ref_render.h"
#include "runtime/error.h"

namespace {
struct Pt {
  double x, y;
};

// Keeps the part of the polygon where side * (coordinate - bound) >= 0.
std::vector<Pt> clipAxis(const std::vector<Pt>& in, bool onX, double bound, double side) {
  std::vector<Pt> out;
  const size_t n = in.size();
  for (size_t i = 0; i < n; ++i) {
    const Pt& a = in[i];
    const Pt& b = in[(i + 1) % n];
    const double da = side * ((onX ? a.x : a.y) - bound);
    const double db = side * ((onX ? b.x : b.y) - bound);
    if (da >= 0) out.push_back(a);
    if ((da >= 0) != (db >= 0)) {
      // The two distances lie on opposite sides of the bound, so da - db is not zero. With da = 1
      // and db = -3, t is 0.25: the crossing lies a quarter of the way from a to b.
      const double t = da / (da - db);
      out.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)});
    }
  }
  return out;
}

double polygonArea(const std::vector<Pt>& p) {
  double a = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    const Pt& u = p[i];
    const Pt& v = p[(i + 1) % p.size()];
    a += u.x * v.y - v.x * u.y;
  }
  // The cross products sum to twice the signed area. Dropping the sign makes the result the same
  // for either winding.
  return std::fabs(a) / 2;
}
}  // namespace

double pixelCoverage(const FlatTriangle& t, int32_t px, int32_t py) {
  std::vector<Pt> poly = {{t.x[0], t.y[0]}, {t.x[1], t.y[1]}, {t.x[2], t.y[2]}};
  // Four cuts leave the part inside the square. For the triangle (0,0), (2,0), (0,2) and pixel (1,
  // 0), they leave (1,0), (2,0), (1,1), an area of 0.5.
  poly = clipAxis(poly, true, px, 1);
  if (!poly.empty()) poly = clipAxis(poly, true, px + 1.0, -1);
  if (!poly.empty()) poly = clipAxis(poly, false, py, 1);
  if (!poly.empty()) poly = clipAxis(poly, false, py + 1.0, -1);
  return poly.size() < 3 ? 0.0 : polygonArea(poly);
}

Picture exactAreaPicture(const std::vector<FlatTriangle>& triangles, int32_t width, int32_t height) {
  Picture pic = newPicture(width, height);
  for (const FlatTriangle& t : triangles) {
    const auto [xlo, xhi] = std::minmax({t.x[0], t.x[1], t.x[2]});
    const auto [ylo, yhi] = std::minmax({t.y[0], t.y[1], t.y[2]});
    // Clamping keeps the loops inside the picture, and a triangle wholly outside gives an empty
    // range. A triangle ending exactly at x = 3 still visits column 3, where its coverage is 0.
    const int32_t i0 = std::max<int32_t>(0, static_cast<int32_t>(std::floor(xlo)));
    const int32_t i1 = std::min<int32_t>(width - 1, static_cast<int32_t>(std::floor(xhi)));
    const int32_t r0 = std::max<int32_t>(0, static_cast<int32_t>(std::floor(ylo)));
    const int32_t r1 = std::min<int32_t>(height - 1, static_cast<int32_t>(std::floor(yhi)));
    for (int32_t r = r0; r <= r1; ++r) {
      for (int32_t i = i0; i <= i1; ++i) {
        const double a = pixelCoverage(t, i, r);
        if (a == 0) continue;
        float* px = pic.at(i, height - 1 - r);
        for (int c = 0; c < 4; ++c) px[c] += static_cast<float>(a * t.rgba[c]);
      }
    }
  }
  return pic;
}

int flatTrianglesOf(const RefScene& scene, std::vector<FlatTriangle>* out) {
  out->clear();
  for (const RefTriangle& t : scene.triangles) {
    if (!refOpaque(scene, t.shader) || !refFlat(scene, t.shader)) {
      Error("flatTrianglesOf: a triangle is not opaque and flat\n");
      return 1;
    }
    FlatTriangle f{};
    for (int k = 0; k < 3; ++k) {
      f.x[k] = t.c[k].x;
      f.y[k] = t.c[k].y;
    }
    uint8_t colour[4], filter[4], px[4];
    const uint8_t black[4] = {0, 0, 0, 0};
    // Any corner's values would do, since a flat shader ignores them. With alpha 255 combPixel
    // then returns the shader's colour unchanged.
    refShade(scene, t.shader, t.c[0].vars, colour, filter);
    combPixel(colour, filter, black, px);
    for (int c = 0; c < 4; ++c) f.rgba[c] = px[c];
    out->push_back(f);
  }
  return 0;
}
