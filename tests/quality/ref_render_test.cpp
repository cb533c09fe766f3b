// The reference renderer: compositing, depth order and colours per sample,
// and its native image files.
#include "bench/quality/ref_render.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/quality/quality_rig.h"

namespace {
using scene_writer::kCInterp;
using scene_writer::kFlat;
using scene_writer::ListPlan;
using scene_writer::Poly;

constexpr int kW = 8, kH = 4;

// An axis-aligned rectangle in raster coordinates.
Poly rect(double x0, double y0, double x1, double y1, float z, int16_t attr) {
  return Poly{{rasterPoint(x0, y0, kW, kH, z), rasterPoint(x1, y0, kW, kH, z), rasterPoint(x1, y1, kW, kH, z),
               rasterPoint(x0, y1, kW, kH, z)},
              attr};
}

ListPlan flatList(std::vector<Poly> polys, std::vector<scene_writer::Surface> surfaces) {
  ListPlan plan;
  plan.vars = 6;
  plan.surfaces = std::move(surfaces);
  plan.polys = std::move(polys);
  return plan;
}

void expectPixel(const Picture& pic, int32_t x, int32_t row, std::array<float, 4> want) {
  for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(pic.at(x, row)[c], want[c]) << "pixel " << x << ", row " << row << ", channel " << c;
}

// The compositing rule, with cases worked by hand: alpha 255 counts as 256,
// the filter colour tints what shows through.
TEST(RefRender, CombMatchesHandWorkedCases) {
  struct Case {
    uint8_t front[4], filter[4], back[4], want[4];
    const char* why;
  };
  const Case cases[] = {
      {{0, 0, 0, 128}, {255, 255, 255, 255}, {255, 0, 0, 255}, {127, 0, 0, 255}, "black glass over red"},
      {{255, 0, 0, 128}, {255, 0, 0, 128}, {255, 255, 255, 255}, {254, 0, 0, 255}, "red glass over white"},
      {{10, 20, 30, 255}, {10, 20, 30, 255}, {200, 200, 200, 255}, {10, 20, 30, 255}, "opaque hides the back"},
      {{0, 0, 0, 0}, {255, 255, 255, 0}, {40, 50, 60, 70}, {39, 49, 59, 70}, "clear glass passes 255/256"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    uint8_t out[4];
    combPixel(c.front, c.filter, c.back, out);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(out[k], c.want[k]) << "channel " << k;
  }
}

// A white card over the whole picture, a red pane of opacity 128 over its
// right half in front, and a blue card behind it all: every pixel is one
// surface deep or the glass over white, whatever the order in the file.
TEST(RefRender, GlassOverAnOpaqueCardPerSample) {
  TempDir dir;
  const ListPlan cards = flatList({rect(0, 0, 8, 4, 500, 0), rect(0, 0, 8, 4, 900, 1)},
                                  {{kFlat, {255, 255, 255, 255}}, {kFlat, {0, 0, 255, 255}}});
  const ListPlan glass = flatList({rect(4, 0, 8, 4, 300, 0)}, {{kFlat, {255, 0, 0, 128}}});
  for (bool glassFirst : {false, true}) {
    SCOPED_TRACE(glassFirst ? "glass first" : "cards first");
    RefScene scene;
    ASSERT_TRUE(loadScene(dir, glassFirst ? std::vector<ListPlan>{glass, cards} : std::vector<ListPlan>{cards, glass},
                          kW, kH, &scene));
    const RefRender ref = renderReference(scene, 4);
    for (int32_t row = 0; row < kH; ++row) {
      for (int32_t x = 0; x < kW; ++x) {
        expectPixel(ref.picture, x, row, x < 4 ? std::array<float, 4>{255, 255, 255, 255}
                                               : std::array<float, 4>{254, 0, 0, 255});
        EXPECT_EQ(ref.edge[row * kW + x], 0);
      }
    }
    freeRefScene(&scene);
  }
}

// Two opaque cards over the same pixels: the nearer wins; at equal depth
// the later polygon wins, as in the renderer.
TEST(RefRender, DepthOrderPerSample) {
  TempDir dir;
  struct Case {
    float zFirst, zSecond;
    float wantRed;
    const char* why;
  };
  const Case cases[] = {{300, 600, 255, "first nearer"}, {600, 300, 0, "second nearer"}, {400, 400, 0, "tie: later"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    RefScene scene;
    ASSERT_TRUE(loadScene(dir,
                          {flatList({rect(0, 0, 8, 4, c.zFirst, 0), rect(0, 0, 8, 4, c.zSecond, 1)},
                                    {{kFlat, {255, 0, 0, 255}}, {kFlat, {0, 255, 0, 255}}})},
                          kW, kH, &scene));
    const RefRender ref = renderReference(scene, 4);
    expectPixel(ref.picture, 3, 2, {c.wantRed, 255 - c.wantRed, 0, 255});
    freeRefScene(&scene);
  }
}

// Colour interpolation: the shader's colour is the integer part of the
// colour interpolated at the sample. With red rising from 0 at x = 0 to 80
// at x = 8, the samples of pixel 2 (S = 4) sit at x = 2.125 ... 2.875, whose
// reds 21.25 ... 28.75 truncate to 21, 23, 26 and 28: mean 24.5.
TEST(RefRender, ColourInterpolationPerSample) {
  TempDir dir;
  ListPlan plan;
  plan.vars = 7;
  plan.surfaces = {{kCInterp, {255, 255, 255, 255}}};
  auto v = [](double x, double y, float red) {
    scene_writer::V p = rasterPoint(x, y, kW, kH);
    p.f[0] = red;
    p.f[1] = 100;
    p.f[2] = 200;
    p.f[3] = 255;
    return p;
  };
  plan.polys = {Poly{{v(0, 0, 0), v(8, 0, 80), v(8, 4, 80), v(0, 4, 0)}, 0}};
  RefScene scene;
  ASSERT_TRUE(loadScene(dir, {plan}, kW, kH, &scene));
  const RefRender ref = renderReference(scene, 4);
  expectPixel(ref.picture, 2, 1, {24.5f, 100, 200, 255});
  freeRefScene(&scene);
}

TEST(RefRender, RefusesShadersItCannotDraw) {
  TempDir dir;
  RefScene scene;
  EXPECT_FALSE(loadScene(dir, {flatList({rect(0, 0, 8, 4, 500, 0)}, {{5, {255, 255, 255, 255}}})}, kW, kH, &scene));
  EXPECT_TRUE(scene.triangles.empty());
}

// Native image round trip: values rounded to bytes, rows top first.
TEST(RefRender, NativeImageRoundTrip) {
  TempDir dir;
  Picture pic = newPicture(3, 2);
  for (size_t i = 0; i < pic.rgba.size(); ++i) pic.rgba[i] = static_cast<float>(i * 10) + 0.4f;
  ASSERT_EQ(writeNativePicture(dir.file("p.6tv").c_str(), pic, "test"), 0);
  Picture back;
  ASSERT_EQ(readNativePicture(dir.file("p.6tv").c_str(), &back), 0);
  ASSERT_EQ(back.width, 3);
  ASSERT_EQ(back.height, 2);
  for (size_t i = 0; i < pic.rgba.size(); ++i) EXPECT_EQ(back.rgba[i], std::round(pic.rgba[i])) << i;
  EXPECT_NE(readNativePicture(dir.file("none.6tv").c_str(), &back), 0);
}
}  // namespace
