// Frames share no state they change: two frames one after another, and two
// at the same time on two threads, give the pictures one frame alone gives.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "polyscan/render_api.h"

namespace {

struct Example {
  const char* file;
  int16_t filterType;
};
// Every shader kind, transparency, shadows and textures, at the filter types
// with and without shared internal rows.
constexpr Example kExamples[] = {
    {"flat_depth.pac", 0}, {"gouraud.pac", 1}, {"phong.pac", 2},      {"cinterp.pac", 3},
    {"textured.pac", 4},   {"shadow.pac", 2},  {"transparency.pac", 1}, {"showcase.pac", 4},
    {"textured.pac", 8},   {"shadow.pac", 5},
};

std::string examplePath(const char* file) { return std::string(EXAMPLES_DIR) + "/" + file; }

RenderOptions optionsFor(const Example& e) {
  RenderOptions o;
  o.width = 96;
  o.height = 72;
  o.filterType = e.filterType;
  return o;
}

std::vector<uint8_t> renderAlone(const Example& e) {
  const std::string path = examplePath(e.file);
  SceneInput scene;
  scene.path = path.c_str();
  std::vector<uint8_t> rgba;
  renderToRows(scene, optionsFor(e), &rgba);
  return rgba;
}

class FrameThreads : public testing::Test {
 protected:
  void SetUp() override { setenv("STBLPATH", EXAMPLES_DIR, 1); }
  void TearDown() override { unsetenv("STBLPATH"); }
};

TEST_F(FrameThreads, FramesOneAfterAnotherAreIdentical) {
  for (const Example& e : kExamples) {
    SCOPED_TRACE(e.file);
    const std::vector<uint8_t> first = renderAlone(e);
    const std::vector<uint8_t> second = renderAlone(e);
    ASSERT_EQ(first.size(), size_t{96 * 72 * 4});
    bool drawn = false;
    for (uint8_t b : first) drawn = drawn || b != 0;
    EXPECT_TRUE(drawn) << "the scene draws something";
    EXPECT_EQ(first, second);
  }
}

// Each thread reads its scene, renders it and frees it, all at once.
TEST_F(FrameThreads, TwoFramesOnTwoThreadsMatchOneFrameAlone) {
  for (size_t i = 0; i + 1 < std::size(kExamples); i += 2) {
    const Example& a = kExamples[i];
    const Example& b = kExamples[i + 1];
    SCOPED_TRACE(std::string(a.file) + " and " + b.file);
    const std::vector<uint8_t> wantA = renderAlone(a), wantB = renderAlone(b);

    const RenderOptions optA = optionsFor(a), optB = optionsFor(b);
    const std::string pathA = examplePath(a.file), pathB = examplePath(b.file);
    SceneInput sceneA, sceneB;
    sceneA.path = pathA.c_str();
    sceneB.path = pathB.c_str();
    std::vector<uint8_t> gotA, gotB, gotA2;
    auto whole = [](const SceneInput* scene, const RenderOptions* options, std::vector<uint8_t>* rgba) {
      RowFrame* f = newRowFrame(*scene, *options, rgba);
      renderRowFrame(f);
      freeRowFrame(f);
    };
    initRenderAttrTypes();
    std::thread ta(whole, &sceneA, &optA, &gotA), tb(whole, &sceneB, &optB, &gotB),
        ta2(whole, &sceneA, &optA, &gotA2);
    ta.join();
    tb.join();
    ta2.join();
    freeRenderAttrTypes();
    EXPECT_EQ(gotA, wantA);
    EXPECT_EQ(gotB, wantB);
    EXPECT_EQ(gotA2, wantA) << "the same scene twice at once";
  }
}

}  // namespace
