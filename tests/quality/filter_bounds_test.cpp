// polyscan's filter types against exact areas on small synthetic scenes.
//
// Error bound. A filter forms output row k from point samples of scan
// lines at heights Y_j (weights w_j, W = their sum); between samples it
// averages horizontal coverage, with piece ends truncated to a step h. For
// one triangle of colour C and the coverage c_i(Y) of pixel i's columns at
// height Y, the filtered value is the integral of c_i against the measure
// mu_k = sum w_j delta(Y_j) / W, the exact one its integral against the
// box lambda_k on [k, k+1). Integrating by parts, the difference is the
// integral of (F_mu - F_lambda) c_i'(Y), with F the distribution
// functions; at any height each edge of slope s = dx/dy moves the coverage
// of exactly one pixel of the row, by s. So over all pixels
//   vertical error <= C * sum over edges |s| * sum_k of the integral of
//                     |F_mu_k - F_lambda_k| over the edge's y range,
// and a horizontal edge at height y, of length L, gives L * |F_mu - F_lambda|
// at y. Truncating a piece end moves less than h of coverage at each edge
// crossing of each sample row:
//   horizontal error <= C * h * sum over edges of the weights w_j / W of
//                       the samples whose height the edge spans.
// Summing over triangles bounds the sum over all pixels and channels of
// |polyscan - exact| (the pictures are linear in the triangles), plus less
// than 2 units per channel of integer truncation in each pixel whose
// footprint an edge reaches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "bench/quality/exact_area.h"
#include "bench/quality/synthetic_scenes.h"
#include "tests/quality/quality_rig.h"
#include "tests/support/run_program.h"

namespace {
// How filter type `type` forms output row k: from internal scan lines
// step * k + i (i from 0, bottom first, with the weights listed) of an
// internal raster scale * H + extra lines tall, line j sampled at height
// j + shift of the internal raster, that is (j + shift) * H / (scale * H +
// extra) of the picture;
// and its horizontal step (1/16 pixel for the coverage average; 1 for the
// NH type, whose pixels take the colour under their right edge).
struct FilterRows {
  int type;
  const char* name;
  int scale, extra, step;
  std::vector<int> weights;
  double hStep;
  double shift = 0;
  bool rounds = false;  // the weighted sum is rounded once, not truncated
};
const FilterRows kFilters[] = {
    {0, "NHNV", 1, 0, 1, {1}, 1.0},
    {1, "AHNV", 1, 0, 1, {1}, 1.0 / 16},
    {2, "AHSV", 2, 1, 2, {1, 2, 1}, 1.0 / 16},
    {3, "type 3", 3, 1, 3, {1, 3, 3, 1}, 1.0 / 16},
    {4, "type 4", 4, 3, 4, {1, 2, 3, 4, 3, 2, 1}, 1.0 / 16},
    {5, "BOX4", 4, 0, 4, std::vector<int>(4, 1), 1.0 / 16, 0.5, true},
    {6, "BOX16", 16, 0, 16, std::vector<int>(16, 1), 1.0 / 16, 0.5, true},
    {7, "BOX4F", 4, 0, 4, std::vector<int>(4, 1), 1.0 / 256, 0.5, true},
    {8, "BOX16F", 16, 0, 16, std::vector<int>(16, 1), 1.0 / 256, 0.5, true},
};

constexpr int kW = 48, kH = 32;

struct RowMeasure {
  std::vector<double> y, w;  // sample heights (ascending) and normalised weights
  double lo, hi;             // where F_mu and F_lambda can differ
};

RowMeasure rowMeasure(const FilterRows& f, int k, int h) {
  RowMeasure m;
  double total = 0;
  for (int wt : f.weights) total += wt;
  const double internal = static_cast<double>(f.scale) * h + f.extra;
  for (size_t i = 0; i < f.weights.size(); ++i) {
    m.y.push_back((f.step * k + static_cast<double>(i) + f.shift) * h / internal);
    m.w.push_back(f.weights[i] / total);
  }
  m.lo = std::min(m.y.front(), static_cast<double>(k));
  m.hi = std::max(m.y.back(), k + 1.0);
  return m;
}

// F_mu - F_lambda at t, F_mu taken as its limit from the left (before) or
// the right.
double cdfGap(const RowMeasure& m, int k, double t, bool before) {
  double fm = 0;
  for (size_t i = 0; i < m.y.size(); ++i)
    if (before ? m.y[i] < t : m.y[i] <= t) fm += m.w[i];
  return fm - std::clamp(t - k, 0.0, 1.0);
}

// Integral of |F_mu - F_lambda| over [a, b]: between breakpoints the gap
// is linear, so each piece is integrated exactly, split where it is zero.
double gapIntegral(const RowMeasure& m, int k, double a, double b) {
  a = std::max(a, m.lo);
  b = std::min(b, m.hi);
  if (b <= a) return 0;
  std::vector<double> cuts = {a, b};
  for (double t : m.y) cuts.push_back(t);
  cuts.push_back(k);
  cuts.push_back(k + 1.0);
  std::sort(cuts.begin(), cuts.end());
  double sum = 0;
  for (size_t i = 0; i + 1 < cuts.size(); ++i) {
    const double u = std::max(cuts[i], a), v = std::min(cuts[i + 1], b);
    if (v <= u) continue;
    const double gu = cdfGap(m, k, u, false), gv = cdfGap(m, k, v, true);
    if ((gu >= 0) == (gv >= 0)) {
      sum += (std::fabs(gu) + std::fabs(gv)) / 2 * (v - u);
    } else {
      const double z = u + (v - u) * gu / (gu - gv);
      sum += std::fabs(gu) / 2 * (z - u) + std::fabs(gv) / 2 * (v - z);
    }
  }
  return sum;
}

struct Bound {
  double geometric = 0;  // vertical and horizontal terms
  double truncation = 0;
};

Bound errorBound(const FilterRows& f, const std::vector<FlatTriangle>& tris, int w, int h) {
  Bound b;
  std::vector<RowMeasure> rows;
  for (int k = 0; k < h; ++k) rows.push_back(rowMeasure(f, k, h));
  std::vector<uint8_t> reached(static_cast<size_t>(w) * h, 0);
  for (const FlatTriangle& t : tris) {
    const double colour = t.rgba[0] + t.rgba[1] + t.rgba[2];
    for (int e = 0; e < 3; ++e) {
      const double x0 = t.x[e], y0 = t.y[e], x1 = t.x[(e + 1) % 3], y1 = t.y[(e + 1) % 3];
      const double ylo = std::min(y0, y1), yhi = std::max(y0, y1), dx = std::fabs(x1 - x0);
      double vertical = 0, horizontal = 0;
      for (int k = 0; k < h; ++k) {
        const RowMeasure& m = rows[k];
        if (yhi < m.lo || ylo > m.hi) continue;
        if (yhi == ylo) {
          vertical += dx * std::max(std::fabs(cdfGap(m, k, ylo, true)), std::fabs(cdfGap(m, k, ylo, false)));
        } else {
          vertical += dx / (yhi - ylo) * gapIntegral(m, k, ylo, yhi);
        }
        for (size_t j = 0; j < m.y.size(); ++j)
          if (m.y[j] >= ylo && m.y[j] <= yhi) horizontal += m.w[j];
        const int32_t row = h - 1 - k;
        const int32_t c0 = std::max(0, static_cast<int>(std::floor(std::min(x0, x1))));
        const int32_t c1 = std::min(w - 1, static_cast<int>(std::floor(std::max(x0, x1))));
        for (int32_t c = c0; c <= c1; ++c) reached[static_cast<size_t>(row) * w + c] = 1;
      }
      b.geometric += colour * (vertical + f.hStep * horizontal);
    }
  }
  size_t n = 0;
  for (uint8_t r : reached) n += r;
  b.truncation = 2.0 * 3 * static_cast<double>(n);
  return b;
}

class FilterBounds : public testing::Test {
 protected:
  Picture render(const std::string& scene, int filterType) {
    RunOptions opts;
    opts.env = {{"TAVELLE_SCREEN", dir_.file("screen")}};
    opts.unset = {"ERROR", "STAMP", "WINDOW_REND", "PRMSPATH"};
    const std::string out = dir_.file("out.6tv");
    const ProgramRun r = runProgram(POLYSCAN_PATH, {"-D", "-R", "-r", std::to_string(kW), std::to_string(kH), "-f",
                                                    std::to_string(filterType), scene, out},
                                    opts);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    Picture pic;
    EXPECT_EQ(readNativePicture(out.c_str(), &pic), 0);
    return pic;
  }
  TempDir dir_;
};

double totalError(const Picture& got, const Picture& want) {
  double sum = 0;
  for (size_t p = 0; p < want.rgba.size(); p += 4)
    for (int c = 0; c < 3; ++c) sum += std::fabs(double{got.rgba[p + c]} - want.rgba[p + c]);
  return sum;
}

TEST_F(FilterBounds, ErrorAgainstExactAreasWithinTheDerivedBound) {
  for (const SyntheticInfo& s : kSyntheticScenes) {
    const std::string pac = dir_.file(std::string(s.name) + ".pac");
    ASSERT_TRUE(writeSyntheticScene(s.kind, kW, kH, pac));
    RefScene scene;
    ASSERT_EQ(readRefScene(pac.c_str(), kW, kH, &scene), 0);
    std::vector<FlatTriangle> tris;
    ASSERT_EQ(flatTrianglesOf(scene, &tris), 0);
    freeRefScene(&scene);
    const Picture exact = exactAreaPicture(tris, kW, kH);
    for (const FilterRows& f : kFilters) {
      SCOPED_TRACE(testing::Message() << s.name << ", " << f.name);
      const Picture got = render(pac, f.type);
      ASSERT_EQ(got.width, kW);
      ASSERT_EQ(got.height, kH);
      const Bound bound = errorBound(f, tris, kW, kH);
      const double error = totalError(got, exact);
      EXPECT_LE(error, bound.geometric + bound.truncation)
          << "vertical and horizontal bound " << bound.geometric << ", truncation " << bound.truncation;
    }
  }
}

// A card over the whole frame and beyond: every pixel is the card's colour.
TEST_F(FilterBounds, UniformColourPassesEveryFilter) {
  scene_writer::ListPlan plan;
  plan.vars = 6;
  plan.surfaces = {{scene_writer::kFlat, {201, 77, 13, 255}}};
  plan.polys = {scene_writer::quad(-1.5f, -1.5f, 1.5f, 1.5f, 1000.0f, 0)};
  const std::string pac = dir_.file("card.pac");
  ASSERT_TRUE(scene_writer::writeScene(pac, {plan}));
  for (const FilterRows& f : kFilters) {
    SCOPED_TRACE(f.name);
    const Picture got = render(pac, f.type);
    ASSERT_EQ(got.rgba.size(), static_cast<size_t>(kW) * kH * 4);
    int wrong = 0;
    for (size_t p = 0; p < got.rgba.size(); p += 4)
      wrong += got.rgba[p] != 201 || got.rgba[p + 1] != 77 || got.rgba[p + 2] != 13 || got.rgba[p + 3] != 255;
    EXPECT_EQ(wrong, 0);
  }
}

// A white card from below the frame up to a horizontal edge at height top
// (in pixels from the bottom): each row's value is 255 times the weight of
// its samples below the edge, truncated or rounded as the filter does. The
// heights are chosen away from every sample, so this pins where each
// filter's samples sit.
TEST_F(FilterBounds, HorizontalEdgesCoverTheSamplesBelowThem) {
  constexpr double kTops[] = {10.51, 13.02, 20.76, 25.3};
  for (double top : kTops) {
    scene_writer::ListPlan plan;
    plan.vars = 6;
    plan.surfaces = {{scene_writer::kFlat, {255, 255, 255, 255}}};
    const float ndcTop = static_cast<float>(2 * top / kH - 1);
    plan.polys = {scene_writer::quad(-1.5f, -1.5f, 1.5f, ndcTop, 1000.0f, 0)};
    const std::string pac = dir_.file("edge.pac");
    ASSERT_TRUE(scene_writer::writeScene(pac, {plan}));
    for (const FilterRows& f : kFilters) {
      SCOPED_TRACE(testing::Message() << f.name << ", edge at " << top);
      const Picture got = render(pac, f.type);
      ASSERT_EQ(got.rgba.size(), static_cast<size_t>(kW) * kH * 4);
      for (int k = 0; k < kH; ++k) {
        const RowMeasure m = rowMeasure(f, k, kH);
        double below = 0;
        for (size_t i = 0; i < m.y.size(); ++i) {
          ASSERT_GT(std::fabs(m.y[i] - top), 1e-3) << "a sample on the edge";
          if (m.y[i] < top && m.y[i] >= 0) below += m.w[i];
        }
        const double v = 255 * below;
        const int want = static_cast<int>(f.rounds ? std::floor(v + 0.5) : std::floor(v + 1e-9));
        const int32_t row = kH - 1 - k;
        for (int32_t x = 0; x < kW; ++x)
          ASSERT_EQ(got.rgba[(static_cast<size_t>(row) * kW + x) * 4 + 3], want) << "row " << k << ", x " << x;
      }
    }
  }
}

// Inside the jittered mesh triangles share every edge, and the scan loop
// leaves no gap between spans that cover a pixel together: every whole
// pixel is opaque, whatever the filter.
TEST_F(FilterBounds, InsideAClosedMeshEveryPixelIsOpaque) {
  const std::string pac = dir_.file("mesh.pac");
  ASSERT_TRUE(writeSyntheticScene(SyntheticKind::mesh, kW, kH, pac));
  RefScene scene;
  ASSERT_EQ(readRefScene(pac.c_str(), kW, kH, &scene), 0);
  std::vector<FlatTriangle> tris;
  ASSERT_EQ(flatTrianglesOf(scene, &tris), 0);
  freeRefScene(&scene);
  const Picture exact = exactAreaPicture(tris, kW, kH);
  for (const FilterRows& f : kFilters) {
    SCOPED_TRACE(f.name);
    const Picture got = render(pac, f.type);
    int inside = 0;
    for (int32_t row = 2; row < kH - 2; ++row) {
      for (int32_t x = 1; x < kW - 1; ++x) {
        // Whole pixels with whole neighbours above and below: the vertical
        // filters reach into the next rows.
        bool whole = true;
        for (int32_t dy = -2; dy <= 2; ++dy) whole = whole && exact.at(x, row + dy)[3] > 254.999f;
        if (!whole) continue;
        ++inside;
        EXPECT_EQ(got.at(x, row)[3], 255) << "pixel " << x << ", row " << row;
      }
    }
    EXPECT_GT(inside, 100);
  }
}
}  // namespace
