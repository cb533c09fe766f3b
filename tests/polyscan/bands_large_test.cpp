// Bands at the sizes users render: real models at 4096 x 4096 and
// 3840 x 2160, whose internal rasters are far taller than the Y-sort list's
// buckets, give one thread's picture and messages on every thread count.
// (Release build only: each render takes a second or more.)
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "polyscan/render_api.h"
#include "tests/runtime/test_support.h"
#include "tests/support/run_program.h"

namespace {

// One thread is left out because its picture is the reference the others are compared with.
constexpr int32_t kThreadCounts[] = {2, 3, 8, 15, 16};

struct LargeCase {
  const char* model;  // under the test models
  int32_t width, height;
  std::vector<int16_t> filterTypes;
};

// GoogleTest finds this by the argument's type and prints the case with it when a test fails.
void PrintTo(const LargeCase& c, std::ostream* os) { *os << c.model << " at " << c.width << " x " << c.height; }

class BandsLarge : public testing::TestWithParam<LargeCase> {
 protected:
  // The environment belongs to the whole process, so the variable would otherwise carry over into
  // the next test. TearDown also runs after a failed ASSERT or a skip.
  void TearDown() override { unsetenv("STBLPATH"); }
  TempDir dir_;
};

struct Rendered {
  std::vector<uint8_t> rgba;
  std::string messages;
};

// Each call captures its own messages, starting before the render, so those of two thread counts
// never mix.
Rendered render(const std::string& path, const LargeCase& c, int16_t type, int32_t threads) {
  SceneInput scene;
  scene.path = path.c_str();
  RenderOptions o;
  o.width = c.width;
  o.height = c.height;
  o.filterType = type;
  o.threads = threads;
  Rendered r;
  CapturedMessages log;
  renderToRows(scene, o, &r.rgba);
  r.messages = log.text();
  return r;
}

TEST_P(BandsLarge, EveryThreadCountGivesOneThreadsPicture) {
  const LargeCase& c = GetParam();
  const std::string model = std::string(ASSIMP_MODELS) + "/" + c.model;
  if (!std::ifstream(model)) GTEST_SKIP() << model << " is not installed (assimp-testmodels)";
  const std::string imported = dir_.file("m.pac"), baked = dir_.file("mb.pac");
  const std::string w = std::to_string(c.width), h = std::to_string(c.height);
  // The order is fixed: the second program reads the file that the first one writes.
  ASSERT_EQ(runProgram(MODELIMPORT_PATH, {"-r", w, h, model, imported}).exitCode, 0);
  ASSERT_EQ(runProgram(LITBAKE_PATH, {imported, baked}).exitCode, 0);
  setenv("STBLPATH", dir_.path().c_str(), 1);  // the model's texture tables
  for (int16_t type : c.filterTypes) {
    SCOPED_TRACE(testing::Message() << "filter type " << type);
    const Rendered one = render(baked, c, type, 1);
    size_t drawn = 0;
    // Starts at byte 3 and steps by 4, so it counts the pixels whose alpha is not zero.
    for (size_t i = 3; i < one.rgba.size(); i += 4) drawn += one.rgba[i] != 0;
    // Two blank pictures would agree as well. At 4096 x 4096 more than 838860 pixels, a twentieth,
    // must be drawn.
    ASSERT_GT(drawn, one.rgba.size() / 4 / 20) << "the model covers a fair part of the picture";
    for (int32_t n : kThreadCounts) {
      const Rendered many = render(baked, c, type, n);
      size_t differing = 0;
      // Runs over the shorter picture only, so the sizes are checked separately below.
      for (size_t i = 0; i < one.rgba.size() && i < many.rgba.size(); ++i) differing += one.rgba[i] != many.rgba[i];
      EXPECT_TRUE(many.rgba.size() == one.rgba.size() && differing == 0)
          << n << " threads: " << differing << " bytes differ";
      EXPECT_EQ(many.messages, one.messages) << n << " threads";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(RealModels, BandsLarge,
                         testing::Values(LargeCase{"glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb", 4096,
                                                   4096, {4}},
                                         LargeCase{"glTF/CesiumMilkTruck/CesiumMilkTruck.gltf", 3840, 2160, {2, 7}}),
                         [](const testing::TestParamInfo<LargeCase>& info) {
                           // Names go by index and must be unique, so a third case needs a name of
                           // its own here.
                           return info.index == 0 ? std::string("Engine4096") : std::string("Truck3840x2160");
                         });

}  // namespace
