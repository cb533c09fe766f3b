// Slabs at the sizes users render: real models at 4096 x 4096 and
// 3840 x 2160, whose internal rasters are far taller than the Y-sort list's
// buckets, give one thread's picture and messages on every thread count.
// (Release build only: each render takes a second or more.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "examples/scene_writer.h"
#include "polyscan/output_desc.h"
#include "polyscan/render_api.h"
#include "tests/runtime/test_support.h"
#include "tests/support/run_program.h"

namespace {

constexpr int32_t kThreadCounts[] = {2, 3, 8, 15, 16};

struct LargeCase {
  const char* model;  // under the test models
  int32_t width, height;
  std::vector<int16_t> filterTypes;
};

void PrintTo(const LargeCase& c, std::ostream* os) { *os << c.model << " at " << c.width << " x " << c.height; }

class SlabsLarge : public testing::TestWithParam<LargeCase> {
 protected:
  void TearDown() override { unsetenv("STBLPATH"); }
  TempDir dir_;
};

struct Rendered {
  std::vector<uint8_t> rgba;
  std::string messages;
};

Rendered render(const std::string& path, const LargeCase& c, int16_t type, int32_t threads, int32_t firstRow = 0,
                int32_t rowCount = 0) {
  SceneInput scene;
  scene.path = path.c_str();
  RenderOptions o;
  o.width = c.width;
  o.height = c.height;
  o.filterType = type;
  o.threads = threads;
  o.firstRow = firstRow;
  o.rowCount = rowCount;
  Rendered r;
  CapturedMessages log;
  renderToRows(scene, o, &r.rgba);
  r.messages = log.text();
  return r;
}

TEST_P(SlabsLarge, EveryThreadCountGivesOneThreadsPicture) {
  const LargeCase& c = GetParam();
  const std::string model = std::string(ASSIMP_MODELS) + "/" + c.model;
  if (!std::ifstream(model)) GTEST_SKIP() << model << " is not installed (assimp-testmodels)";
  const std::string imported = dir_.file("m.pac"), baked = dir_.file("mb.pac");
  const std::string w = std::to_string(c.width), h = std::to_string(c.height);
  ASSERT_EQ(runProgram(MODELIMPORT_PATH, {"-r", w, h, model, imported}).exitCode, 0);
  ASSERT_EQ(runProgram(LITBAKE_PATH, {imported, baked}).exitCode, 0);
  setenv("STBLPATH", dir_.path().c_str(), 1);  // the model's texture tables
  for (int16_t type : c.filterTypes) {
    SCOPED_TRACE(testing::Message() << "filter type " << type);
    const Rendered one = render(baked, c, type, 1);
    size_t drawn = 0;
    for (size_t i = 3; i < one.rgba.size(); i += 4) drawn += one.rgba[i] != 0;
    ASSERT_GT(drawn, one.rgba.size() / 4 / 20) << "the model covers a fair part of the picture";
    for (int32_t n : kThreadCounts) {
      const Rendered many = render(baked, c, type, n);
      size_t differing = 0;
      for (size_t i = 0; i < one.rgba.size() && i < many.rgba.size(); ++i) differing += one.rgba[i] != many.rgba[i];
      EXPECT_TRUE(many.rgba.size() == one.rgba.size() && differing == 0)
          << n << " threads: " << differing << " bytes differ";
      EXPECT_EQ(many.messages, one.messages) << n << " threads";
    }
    // Row ranges: the eight slabs a farm renders, on one thread, and ranges
    // that start and end anywhere on many; each is those rows of the picture.
    const size_t rowBytes = size_t(c.width) * 4;
    auto expectRows = [&](int32_t first, int32_t count, int32_t threads) {
      const Rendered part = render(baked, c, type, threads, first, count);
      const bool same =
          part.rgba.size() == size_t(count) * rowBytes &&
          std::equal(part.rgba.begin(), part.rgba.end(), one.rgba.begin() + static_cast<std::ptrdiff_t>(first * rowBytes));
      EXPECT_TRUE(same) << "rows " << first << " + " << count << " on " << threads << " threads";
    };
    for (int32_t i = 0; i < 8; ++i) expectRows(c.height * i / 8, c.height * (i + 1) / 8 - c.height * i / 8, 1);
    expectRows(c.height / 3 + 1, c.height / 5 + 3, 15);
    expectRows(c.height - 7, 7, 15);
  }
}

INSTANTIATE_TEST_SUITE_P(RealModels, SlabsLarge,
                         testing::Values(LargeCase{"glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb", 4096,
                                                   4096, {4}},
                                         LargeCase{"glTF/CesiumMilkTruck/CesiumMilkTruck.gltf", 3840, 2160, {2, 7, 8}}),
                         [](const testing::TestParamInfo<LargeCase>& info) {
                           return info.index == 0 ? std::string("Engine4096") : std::string("Truck3840x2160");
                         });

// Pictures whose internal raster has more than 32768 rows: an opaque
// rectangle with its sides on whole pixels and its top and bottom a
// fraction into a row. Every pixel wholly inside it has the rectangle's
// colour (that of a small picture of the same scene), every pixel wholly
// outside is background, the two rows it cuts lie in between; every thread
// count and row range gives the same bytes.
struct TallCase {
  int32_t height;
  int16_t type;
};

class TallPictures : public testing::TestWithParam<TallCase> {
 protected:
  TempDir dir_;
};

TEST_P(TallPictures, ARectangleLandsOnItsRows) {
  const TallCase c = GetParam();
  constexpr int32_t kW = 16;
  // Raster y, 0 at the bottom.
  const double y0 = std::floor(0.13 * c.height) + 0.3125, y1 = std::floor(0.91 * c.height) + 0.3125;
  const auto dev = [&](double y) { return static_cast<float>(2.0 * y / c.height - 1.0); };
  using namespace scene_writer;
  ListPlan l{{{kFlat, {200, 120, 40, 255}}}, {}, 6};
  l.polys.push_back({{{-0.5f, dev(y0), 0.5f}, {0.5f, dev(y0), 0.5f}, {0.5f, dev(y1), 0.5f}, {-0.5f, dev(y1), 0.5f}}, 0});
  const std::string path = dir_.file("rect.pac");
  ASSERT_TRUE(writeScene(path, {l}));

  const LargeCase small{"", 16, 16, {}};
  const Rendered ref = render(path, small, 1, 1);
  const uint8_t* colour = &ref.rgba[(8 * 16 + 8) * 4];
  ASSERT_EQ(colour[3], 255);

  const LargeCase tall{"", kW, c.height, {}};
  const Rendered one = render(path, tall, c.type, 1);
  ASSERT_EQ(one.rgba.size(), size_t(kW) * c.height * 4);
  // Output row r (top 0) covers raster y from H - r - 1 to H - r.
  const int32_t firstIn = c.height - static_cast<int32_t>(y1), lastIn = c.height - 1 - static_cast<int32_t>(y0) - 1;
  size_t wrong = 0;
  int32_t firstWrong = -1;
  for (int32_t r = 0; r < c.height; ++r) {
    // Type 4 weighs in the neighbouring rows' edge too: a row each side more.
    const int32_t reach = c.type == 4 ? 1 : 0;
    const bool nearCut = std::abs(r - (firstIn - 1)) <= reach || std::abs(r - (lastIn + 1)) <= reach;
    const bool inRows = r >= firstIn && r <= lastIn && !nearCut, cutRow = r == firstIn - 1 || r == lastIn + 1;
    for (int32_t x = 0; x < kW; ++x) {
      const uint8_t* p = &one.rgba[(size_t(r) * kW + x) * 4];
      const bool inCols = x >= 4 && x < 12;
      bool ok;
      if (inCols && inRows) {
        ok = std::equal(p, p + 4, colour);
      } else if (inCols && cutRow) {
        ok = p[3] > 0 && p[3] < 255;
      } else if (inCols && nearCut) {
        ok = p[3] <= colour[3];
      } else {
        ok = p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 0;
      }
      if (!ok && firstWrong < 0) firstWrong = r;
      wrong += !ok;
    }
  }
  EXPECT_EQ(wrong, 0u) << "first wrong row " << firstWrong << " (inside rows " << firstIn << " to " << lastIn << ")";
  EXPECT_EQ(render(path, tall, c.type, 8).rgba, one.rgba) << "8 threads";
  const int32_t first = c.height / 3, count = c.height / 2;
  const Rendered part = render(path, tall, c.type, 4, first, count);
  EXPECT_TRUE(part.rgba.size() == size_t(count) * kW * 4 &&
              std::equal(part.rgba.begin(), part.rgba.end(), one.rgba.begin() + std::ptrdiff_t(first) * kW * 4))
      << "rows " << first << " + " << count;
}

// The example scenes at 16 rows per line look like the same scenes at 4
// rows per line: no row of them lands elsewhere, and shading (the eye
// position of each pixel) sees the same picture. At 2160 rows y at 16 rows
// per line is held relative to an origin row, at 4 rows per line as it is;
// at 4800 it has 15 fraction bits at 16 rows per line. (Taller still, the
// textured scene's pixels, 50 times as tall as wide, take their texture
// differently at 4 and at 16 sub-rows: the pictures drift apart smoothly
// with the height, with no step where y changes form.)
TEST(TallShading, SixteenRowsPerLineLookLikeFour) {
  setenv("STBLPATH", EXAMPLES_DIR, 1);
  for (const int32_t height : {2160, 4800}) {
    for (const char* file : {"phong.pac", "textured.pac", "showcase.pac", "transparency.pac"}) {
      SCOPED_TRACE(testing::Message() << file << " at " << height << " rows");
      const std::string path = std::string(EXAMPLES_DIR) + "/" + file;
      const LargeCase c{"", 240, height, {}};
      const Rendered four = render(path, c, 7, 8), sixteen = render(path, c, 8, 8);
      ASSERT_EQ(four.rgba.size(), sixteen.rgba.size());
      size_t far = 0, drawn = 0;
      for (size_t i = 0; i < four.rgba.size(); i += 4) {
        drawn += four.rgba[i + 3] == 255;
        int d = 0;
        for (int k = 0; k < 4; ++k) d = std::max(d, std::abs(int(four.rgba[i + k]) - int(sixteen.rgba[i + k])));
        far += d > 24;
      }
      EXPECT_GT(drawn, four.rgba.size() / 4 / 10);
      EXPECT_LT(far, four.rgba.size() / 4 / 100) << "pixels far apart";
    }
  }
  unsetenv("STBLPATH");
}

// Raster y with 12 fraction bits, as the tallest rasters hold it, gives
// exactly the bytes of 16.16 wherever the mapped vertices' y (floats) has no
// finer bits: every step and end of an edge is the same number in other
// units. The example scenes at rasters that hold y in 16.16 and from an
// origin row, and on 1 and 8 threads.
TEST(TallShading, FewerFractionBitsGiveTheSameBytes) {
  setenv("STBLPATH", EXAMPLES_DIR, 1);
  struct Case {
    int32_t height;
    int16_t type;
  };
  for (const char* file : {"phong.pac", "textured.pac", "showcase.pac", "shadow.pac", "transparency.pac"}) {
    for (const Case k : {Case{2000, 8}, Case{1500, 4}, Case{3000, 8}}) {
      SCOPED_TRACE(testing::Message() << file << " at " << k.height << " rows, type " << k.type);
      const std::string path = std::string(EXAMPLES_DIR) + "/" + file;
      const LargeCase c{"", 240, k.height, {}};
      const Rendered plain = render(path, c, k.type, 8);
      forceRasterYStep(0, kOne1616 >> 4);
      const Rendered one = render(path, c, k.type, 1), eight = render(path, c, k.type, 8);
      forceRasterYStep(0, 0);
      EXPECT_TRUE(one.rgba == plain.rgba) << "1 thread";
      EXPECT_TRUE(eight.rgba == plain.rgba) << "8 threads";
      EXPECT_EQ(one.messages, plain.messages);
    }
  }
  unsetenv("STBLPATH");
}

// Every kind at the image's 32767 rows (y with fewer fraction bits past
// 65535 internal rows), the tallest that held y from one origin row, the
// first past them, and short ones that fit anyway.
INSTANTIATE_TEST_SUITE_P(Heights, TallPictures,
                         testing::Values(TallCase{32767, 8}, TallCase{32767, 6}, TallCase{32767, 7},
                                         TallCase{32767, 5}, TallCase{32767, 4}, TallCase{32767, 3},
                                         TallCase{32767, 2}, TallCase{4095, 8}, TallCase{4096, 8},
                                         TallCase{4095, 6}, TallCase{16383, 7}, TallCase{16384, 7},
                                         TallCase{16383, 4}, TallCase{16383, 5}, TallCase{21844, 3},
                                         TallCase{21845, 3}, TallCase{2000, 8}, TallCase{2000, 4}),
                         [](const testing::TestParamInfo<TallCase>& info) {
                           return std::to_string(info.param.height) + "AtType" + std::to_string(info.param.type);
                         });

}  // namespace
