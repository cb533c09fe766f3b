/*
 * Lays out test scenes of flat coloured triangles and hands them to the scene writer. Each layout
 * starts from a plan with one surface per palette colour, places its corners in raster units and
 * adds them through triangle(), which maps them to device coordinates. Sizes scale with the
 * raster, and the jitter comes from a fixed seed, so kind, width and height alone decide the
 * scene.
 */
#include "bench/quality/synthetic_scenes.h"

#include <cmath>
#include <cstdint>

namespace {
using scene_writer::ListPlan;
using scene_writer::Poly;
using scene_writer::V;

struct Raster {
  int w, h;
  // Device coordinates of a raster point; the intake maps them back.
  V at(double x, double y) const {
    // Maps 0..w and 0..h to -1..1: x = 480 in a 640 wide raster gives 0.5. The depth is the same
    // for every corner.
    return V{static_cast<float>(2.0 * x / w - 1.0), static_cast<float>(2.0 * y / h - 1.0), 1000.0f};
  }
};

// A small deterministic generator, so that every run draws the same scene.
struct Lcg {
  uint32_t state;
  double next() {  // [0, 1)
    // The product wraps modulo 2^32 by design. The top 24 bits are divided by 2^24, so the result
    // stays below 1.
    state = state * 1664525u + 1013904223u;
    return (state >> 8) / 16777216.0;
  }
};

constexpr uint8_t kPalette[][3] = {{255, 255, 255}, {230, 40, 20},  {20, 200, 60}, {30, 60, 240},
                                   {250, 220, 30},  {140, 20, 200}, {0, 200, 220}, {120, 120, 120}};
constexpr int kColours = sizeof kPalette / sizeof kPalette[0];

ListPlan flatPlan() {
  ListPlan plan;
  plan.vars = 6;
  for (const auto& c : kPalette) plan.surfaces.push_back({scene_writer::kFlat, {c[0], c[1], c[2], 255}});
  return plan;
}

void triangle(ListPlan* plan, const Raster& r, double x0, double y0, double x1, double y1, double x2, double y2,
              int colour) {
  plan->polys.push_back(Poly{{r.at(x0, y0), r.at(x1, y1), r.at(x2, y2)}, static_cast<int16_t>(colour % kColours)});
}

ListPlan fan(const Raster& r) {
  ListPlan plan = flatPlan();
  const double cx = 0.47 * r.w + 0.3, cy = 0.52 * r.h + 0.2, radius = 0.42 * std::min(r.w, r.h);
  constexpr int kWedges = 28;
  for (int k = 0; k < kWedges; ++k) {
    // The end angle of a wedge is the start angle of the next, so neighbours share an edge.
    // Without the 0.05 turn, wedges 0, 7, 14 and 21 would start exactly on an axis.
    const double a0 = 2 * M_PI * k / kWedges + 0.05, a1 = 2 * M_PI * (k + 1) / kWedges + 0.05;
    triangle(&plan, r, cx, cy, cx + radius * std::cos(a0), cy + radius * std::sin(a0), cx + radius * std::cos(a1),
             cy + radius * std::sin(a1), k);
  }
  return plan;
}

ListPlan bands(const Raster& r) {
  ListPlan plan = flatPlan();
  constexpr int kLines = 7;
  constexpr double kSlopes[kLines] = {0.0, 0.013, -0.04, 0.0, 0.031, -0.008, 0.05};
  const double x0 = 0.1 * r.w + 0.37, x1 = 0.9 * r.w - 0.21;
  auto y = [&](int k, double x) { return r.h * (0.1 + 0.8 * k / (kLines - 1)) + 0.3 * k + kSlopes[k] * (x - r.w / 2.0); };
  for (int k = 0; k + 1 < kLines; ++k) {
    triangle(&plan, r, x0, y(k, x0), x1, y(k, x1), x1, y(k + 1, x1), 2 * k);
    triangle(&plan, r, x0, y(k, x0), x1, y(k + 1, x1), x0, y(k + 1, x0), 2 * k + 1);
  }
  return plan;
}

ListPlan mesh(const Raster& r) {
  ListPlan plan = flatPlan();
  constexpr int kCols = 8, kRows = 6;
  Lcg rng{12345};
  const double cw = 0.9 * r.w / kCols, ch = 0.9 * r.h / kRows;
  std::vector<double> px((kCols + 1) * (kRows + 1)), py(px.size());
  for (int j = 0; j <= kRows; ++j) {
    for (int i = 0; i <= kCols; ++i) {
      // Border points stay put, which keeps the outline a rectangle. Inner ones move up to 0.3 of
      // a cell each way, drawing x before y; another order would give another mesh.
      const bool border = i == 0 || j == 0 || i == kCols || j == kRows;
      const double jx = border ? 0 : (rng.next() - 0.5) * 0.6 * cw;
      const double jy = border ? 0 : (rng.next() - 0.5) * 0.6 * ch;
      px[j * (kCols + 1) + i] = 0.05 * r.w + 0.11 + i * cw + jx;
      py[j * (kCols + 1) + i] = 0.05 * r.h + 0.23 + j * ch + jy;
    }
  }
  int colour = 0;
  for (int j = 0; j < kRows; ++j) {
    for (int i = 0; i < kCols; ++i) {
      // Corners a and b lie on row j, c and d above them; both triangles share the diagonal a-d.
      // Cell i = 2, j = 1 has corners 11, 12, 20 and 21.
      const int a = j * (kCols + 1) + i, b = a + 1, c = a + kCols + 1, d = c + 1;
      triangle(&plan, r, px[a], py[a], px[b], py[b], px[d], py[d], colour++);
      triangle(&plan, r, px[a], py[a], px[d], py[d], px[c], py[c], colour += 3);
    }
  }
  return plan;
}
}  // namespace

std::vector<ListPlan> syntheticScene(SyntheticKind kind, int width, int height) {
  const Raster r{width, height};
  switch (kind) {
    case SyntheticKind::fan: return {fan(r)};
    case SyntheticKind::bands: return {bands(r)};
    case SyntheticKind::mesh: return {mesh(r)};
  }
  return {};
}

bool writeSyntheticScene(SyntheticKind kind, int width, int height, const std::string& path) {
  return scene_writer::writeScene(path, syntheticScene(kind, width, height));
}
