// Exact pixel areas: hand-worked pictures, conservation of area, and the
// S x S point sampler converging on them.
#include "bench/quality/exact_area.h"

#include <gtest/gtest.h>

#include <cmath>

#include "bench/quality/ref_render.h"
#include "bench/quality/synthetic_scenes.h"
#include "tests/quality/quality_rig.h"

namespace {
FlatTriangle tri(double x0, double y0, double x1, double y1, double x2, double y2) {
  return FlatTriangle{{x0, x1, x2}, {y0, y1, y2}, {255, 0, 0, 255}};
}

// Coverages of the red channel / 255, top row first.
void expectCoverage(const Picture& pic, const std::vector<std::vector<double>>& want) {
  ASSERT_EQ(pic.height, static_cast<int32_t>(want.size()));
  for (int32_t row = 0; row < pic.height; ++row) {
    ASSERT_EQ(pic.width, static_cast<int32_t>(want[row].size()));
    for (int32_t x = 0; x < pic.width; ++x) {
      EXPECT_NEAR(pic.at(x, row)[0], 255 * want[row][x], 1e-4) << "pixel " << x << ", row " << row;
      EXPECT_NEAR(pic.at(x, row)[3], 255 * want[row][x], 1e-4) << "pixel " << x << ", row " << row;
    }
  }
}

// The rectangle x 2.5..5.5, y 0.5..2.5 (y up) as two triangles on 8 x 4:
// columns 2 and 5 and rows 0 and 2 are half covered, so the corners hold a
// quarter.
TEST(ExactArea, HalfPixelRectangle) {
  const std::vector<FlatTriangle> rect = {tri(2.5, 0.5, 5.5, 0.5, 5.5, 2.5), tri(2.5, 0.5, 5.5, 2.5, 2.5, 2.5)};
  expectCoverage(exactAreaPicture(rect, 8, 4), {{0, 0, 0, 0, 0, 0, 0, 0},
                                                {0, 0, .25, .5, .5, .25, 0, 0},
                                                {0, 0, .5, 1, 1, .5, 0, 0},
                                                {0, 0, .25, .5, .5, .25, 0, 0}});
}

// (0,0), (2,1), (0,2) across 2 x 2 pixels. Bottom row: below y = 1 the
// triangle lies above y = x / 2, so pixel 0 loses the integral of x / 2
// over [0, 1] (1/4) and pixel 1 keeps the integral of 1 - x / 2 over
// [1, 2] (1/4). The top row is the mirror image about y = 1.
TEST(ExactArea, TriangleAcrossTwoByTwoPixels) {
  expectCoverage(exactAreaPicture({tri(0, 0, 2, 1, 0, 2)}, 2, 2), {{.75, .25}, {.75, .25}});
  // Either winding gives the same areas.
  expectCoverage(exactAreaPicture({tri(0, 0, 0, 2, 2, 1)}, 2, 2), {{.75, .25}, {.75, .25}});
}

TEST(ExactArea, PixelCoverageCases) {
  struct Case {
    FlatTriangle t;
    int32_t px, py;
    double want;
    const char* why;
  };
  const Case cases[] = {
      {tri(-5, -5, 20, -5, -5, 20), 1, 1, 1.0, "pixel inside a large triangle"},
      {tri(3, 3, 4, 3, 3, 4), 0, 0, 0.0, "pixel away from the triangle"},
      {tri(0.25, 0.25, 0.75, 0.25, 0.25, 0.75), 0, 0, 0.125, "triangle inside the pixel"},
      {tri(0, 0, 1, 0, 0, 1), 1, 0, 0.0, "touching at a vertex only"},
      {tri(0, 0, 4, 0, 0, 4), 1, 1, 1.0, "hypotenuse through the far corner"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_NEAR(pixelCoverage(c.t, c.px, c.py), c.want, 1e-12);
  }
}

// Over the pixels a triangle touches, its coverages add up to its area.
TEST(ExactArea, CoveragesAddUpToTheArea) {
  uint32_t state = 7;
  auto next = [&] {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) / 16777216.0 * 20.0;
  };
  for (int n = 0; n < 50; ++n) {
    const FlatTriangle t = tri(next(), next(), next(), next(), next(), next());
    const double area = std::fabs((t.x[1] - t.x[0]) * (t.y[2] - t.y[0]) - (t.x[2] - t.x[0]) * (t.y[1] - t.y[0])) / 2;
    double sum = 0;
    for (int32_t py = 0; py < 20; ++py)
      for (int32_t px = 0; px < 20; ++px) sum += pixelCoverage(t, px, py);
    EXPECT_NEAR(sum, area, 1e-9 * (1 + area)) << "triangle " << n;
  }
}

// The point sampler over the synthetic scenes: every pixel within 4 / S of
// full scale of the exact picture (each edge through a pixel moves at most
// one sub-row or column of S samples), and the mean error falls as S grows.
TEST(ExactArea, SamplerConvergesOnTheExactPicture) {
  TempDir dir;
  for (const SyntheticInfo& s : kSyntheticScenes) {
    SCOPED_TRACE(s.name);
    RefScene scene;
    ASSERT_TRUE(loadScene(dir, syntheticScene(s.kind, 48, 32), 48, 32, &scene));
    std::vector<FlatTriangle> flat;
    ASSERT_EQ(flatTrianglesOf(scene, &flat), 0);
    const Picture exact = exactAreaPicture(flat, 48, 32);
    double previous = 1e9;
    for (int samples : {4, 16, 64}) {
      SCOPED_TRACE(testing::Message() << samples << " x " << samples);
      const RefRender ref = renderReference(scene, samples);
      double worst = 0;
      for (size_t i = 0; i < exact.rgba.size(); ++i)
        worst = std::max(worst, std::fabs(double{ref.picture.rgba[i]} - exact.rgba[i]));
      EXPECT_LE(worst, 255.0 * 4 / samples);
      const double mean = meanError(ref.picture, exact, {});
      EXPECT_LT(mean, previous / 2);
      previous = mean;
    }
    freeRefScene(&scene);
  }
}
}  // namespace
