/*
 * Tests the shading of single vertices, one shader at a time, and the normalising of light
 * directions. Most tests put lights and a camera in a LightsAndCamera, send one vertex through
 * shadeOne and compare the slots that come back. Input vertices are laid out as x, y, nx, ny, z,
 * nz, so a vector takes slots 2, 3 and 5 with the depth in between. Values that follow the normal
 * are colours or extra values to be carried along.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "litbake/pre_shade.h"
#include "tests/litbake/litbake_test_support.h"

namespace {
// One vertex shaded by one shader; the output vertex as a vector.
std::vector<float> shadeOne(const LightsAndCamera& scene, std::vector<float> in, uint8_t shader, int n,
                            const ShadeOptions& options = {}, int extra = 0) {
  Ref<VertList> vl(floatList(static_cast<int>(in.size()), {in}));
  Ref<VertList> out(newVertList(1, static_cast<int16_t>(n), 4, VL_FLOAT, 0));
  // A marker in each output slot shows which ones the shader left alone.
  for (int s = 0; s < n; ++s) setVar(out.get(), 0, s, -999.0f);
  processVertList(&scene.bake.packets, vl.get(), out.get(), &shader, &options, n, extra);
  std::vector<float> got;
  for (int s = 0; s < n; ++s) got.push_back(getVar(out.get(), 0, s));
  return got;
}

struct GourCase {
  const char* why;
  std::vector<LightSpec> lights;
  std::vector<float> vertex;  // x y nx ny z nz
  ShadeOptions options;
  float want[3];  // slots 2, 3, 5
};

TEST(ProcessVertList, GouraudIntensitiesAreSignedSquaredCosinesTimes256) {
  const float half = 128.0f;  // cos 45 degrees squared x 256
  // In the case with the light in front, the vertex is (2, 3, 4) and the light direction (-2, -3,
  // -14). Its squared length is 4 + 9 + 196 = 209, so the squared cosine is 196/209. A normal of
  // length 2 that is not normalised gives a cosine of 2, thus 4 x 256 = 1024. In the last case a
  // light past the third must not be added to the first slot.
  const GourCase cases[] = {
      {"light straight on", {parallelLight(0, 0, -1)}, {0, 0, 0, 0, 0, -1}, {}, {256, 0, 0}},
      {"45 degrees, unnormalised light", {parallelLight(3, 0, -3)}, {0, 0, 0, 0, 0, -1}, {}, {half, 0, 0}},
      {"facing away is negative", {parallelLight(0, 0, 1)}, {0, 0, 0, 0, 0, -1}, {}, {-256, 0, 0}},
      {"normal normalised", {parallelLight(0, 0, -1)}, {0, 0, 0, 0, 0, -5}, {}, {256, 0, 0}},
      {"-n: length 2 scales quadratically", {parallelLight(0, 0, -1)}, {0, 0, 0, 0, 0, -2}, {0, 0, 0, 0},
       {1024, 0, 0}},
      {"-f flips before lighting", {parallelLight(0, 0, -1)}, {0, 0, 0, 0, 0, -1}, {1, 1, 0, 0}, {-256, 0, 0}},
      {"point light: direction from the vertex", {pointLight(10, 0, 5)}, {0, 0, 1, 0, 5, 0}, {}, {256, 0, 0}},
      {"point light in front", {pointLight(0, 0, -10)}, {2, 3, 0, 0, 4, -1}, {}, {256 * 196.0f / 209.0f, 0, 0}},
      {"three lights fill three slots",
       {parallelLight(0, 0, -1), parallelLight(1, 0, 0), parallelLight(0, 0, 1)},
       {0, 0, 0, 0, 0, -1},
       {},
       {256, 0, -256}},
      {"a fourth light adds nothing",
       {parallelLight(0, 0, -1), parallelLight(1, 0, 0), parallelLight(0, 1, 0), parallelLight(0, 0, -1)},
       {0, 0, 0, 0, 0, -1},
       {},
       {256, 0, 0}},
  };
  for (const GourCase& c : cases) {
    SCOPED_TRACE(c.why);
    LightsAndCamera scene(c.lights, CAM_PARALLEL);
    const std::vector<float> got = shadeOne(scene, c.vertex, 2, 6, c.options);
    EXPECT_NEAR(got[2], c.want[0], 0.01f);
    EXPECT_NEAR(got[3], c.want[1], 0.01f);
    EXPECT_NEAR(got[5], c.want[2], 0.01f);
    // The position goes through unchanged, with the depth still in slot 4.
    EXPECT_EQ(got[0], c.vertex[0]);
    EXPECT_EQ(got[1], c.vertex[1]);
    EXPECT_EQ(got[4], c.vertex[4]);
  }
}

TEST(ProcessVertList, SpotLightScalesByTheAngleToItsAxis) {
  LightSpec spot = pointLight(0, 0, -10);
  spot.lightKind = 2;
  spot.dir[2] = 1;  // shines towards +z, at the vertex
  spot.tableName = "spot.6tv";
  spot.tableType = 6;
  LightsAndCamera scene({spot}, CAM_PARALLEL);
  EXPECT_NEAR(shadeOne(scene, {0, 0, 0, 0, 0, -1}, 2, 6)[2], 256.0f, 0.01f);
  // Off the axis by 45 degrees: cos^2 x cos of the spot angle.
  const float c = std::sqrt(0.5f);
  // The vertex lies 10 to the side and 10 in front of the light, so both angles are 45 degrees:
  // 256 x 0.5 x 0.707 is about 90.5.
  EXPECT_NEAR(shadeOne(scene, {10, 0, 0, 0, 0, -1}, 2, 6)[2], 256.0f * 0.5f * c, 0.01f);
}

struct ReflectCase {
  const char* why;
  int16_t camType;
  std::vector<float> vertex;
  float r[3];  // reflection vector, unscaled
  float d;     // normal . view
};

// In the perspective case the vertex is (3, 0, 4), so the view vector towards the eye is (-0.6, 0,
// -0.8). With the normal (0, 0, -1), d is 0.8, and R = 2dN - V gives (0.6, 0, -0.8).
TEST(ProcessVertList, ReflectionShadersWriteScaledVectors) {
  const ReflectCase cases[] = {
      {"parallel, normal towards the viewer", CAM_PARALLEL, {5, 5, 0, 0, 9, -1}, {0, 0, -1}, 1},
      {"parallel, normal away", CAM_PARALLEL, {5, 5, 0, 0, 9, 1}, {0, 0, 1}, -1},
      {"perspective: the eye at the origin", CAM_PERSPECTIVE, {3, 0, 0, 0, 4, -1}, {0.6f, 0, -0.8f}, 0.8f},
  };
  for (const ReflectCase& c : cases) {
    SCOPED_TRACE(c.why);
    LightsAndCamera scene({}, c.camType);
    const std::vector<float> phong = shadeOne(scene, c.vertex, 3, 9);
    // Phong needs both vectors: the normal in slots 2, 3 and 5, the reflection in 6 to 8, all
    // times 4096.
    EXPECT_NEAR(phong[2], c.vertex[2] * 4096, 0.01f);
    EXPECT_NEAR(phong[5], c.vertex[5] * 4096, 0.01f);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(phong[6 + i], c.r[i] * 4096, 0.05f);
    // Metal puts the reflection where phong has the normal and adds d, scaled by 256 rather than
    // 4096, in slot 6.
    const std::vector<float> metal = shadeOne(scene, c.vertex, 4, 7);
    EXPECT_NEAR(metal[2], c.r[0] * 4096, 0.05f);
    EXPECT_NEAR(metal[3], c.r[1] * 4096, 0.05f);
    EXPECT_NEAR(metal[5], c.r[2] * 4096, 0.05f);
    EXPECT_NEAR(metal[6], c.d * 256, 0.01f);
    const std::vector<float> env = shadeOne(scene, c.vertex, 5, 6);
    EXPECT_NEAR(env[5], c.r[2] * 4096, 0.05f);
  }
}

TEST(ProcessVertList, OtherShadersCopyOrKeepValues) {
  LightsAndCamera scene({}, CAM_PARALLEL);
  // The normal (0, 3, 4) has length 5 and comes out as (0, 0.6, 0.8).
  const std::vector<float> flat = shadeOne(scene, {1, 2, 0, 3, 7, 4}, 1, 6);
  EXPECT_NEAR(flat[2], 0.0f, 1e-6f);
  EXPECT_NEAR(flat[3], 0.6f, 1e-6f);
  EXPECT_NEAR(flat[5], 0.8f, 1e-6f);
  // The colour is read from input slots 6 to 9, behind the normal, and moves to 2, 3, 5 and 6.
  const std::vector<float> ci = shadeOne(scene, {1, 2, 0, 0, 7, 1, 10, 20, 30, 40}, 7, 7);
  EXPECT_EQ(ci[2], 10);
  EXPECT_EQ(ci[3], 20);
  EXPECT_EQ(ci[5], 30);
  EXPECT_EQ(ci[6], 40);
  ShadeOptions raw;
  raw.normalize = 0;
  // With normalising off, the normal (3, 4, 9) gives 5, the length of its x and y parts; the 9 in
  // z plays no part.
  EXPECT_NEAR(shadeOne(scene, {0, 0, 3, 4, 0, 9}, 102, 6, raw)[2], 5.0f, 1e-6f);
  // Unused and shadow vertices get only their position.
  for (uint8_t id : {uint8_t{0}, uint8_t{6}}) {
    const std::vector<float> got = shadeOne(scene, {1, 2, 0, 0, 7, 1}, id, 6);
    EXPECT_EQ(got[0], 1);
    EXPECT_EQ(got[2], -999.0f);
  }
}

TEST(ProcessVertList, ExtraValuesTravelAtTheEnd) {
  LightsAndCamera scene({parallelLight(0, 0, -1)}, CAM_PARALLEL);
  // Gouraud reads 6 values; 2 texture coordinates follow; the output has 9.
  const std::vector<float> got = shadeOne(scene, {0, 0, 0, 0, 0, -1, 0.25f, 0.75f}, 2, 9, {}, 2);
  EXPECT_EQ(got[7], 0.25f);
  EXPECT_EQ(got[8], 0.75f);
  EXPECT_NEAR(got[2], 256.0f, 0.01f);
}

// A normal of length zero can't be divided by its length. It has to stay zero, which gives
// intensity 0 and not a NaN that would spread to the picture.
TEST(ProcessVertList, ZeroNormalStaysZero) {
  LightsAndCamera scene({parallelLight(0, 0, -1)}, CAM_PARALLEL);
  const std::vector<float> got = shadeOne(scene, {0, 0, 0, 0, 0, 0}, 2, 6);
  EXPECT_EQ(got[2], 0.0f);
  const std::vector<float> phong = shadeOne(scene, {0, 0, 0, 0, 0, 0}, 3, 9);
  EXPECT_EQ(phong[8], 4096.0f);  // d = 0: R = -V
}

TEST(ProcessVertListDeath, UnknownShaderEndsWith50) {
  LightsAndCamera scene({}, CAM_PARALLEL);
  // The shader's error ends the process, so gtest runs this call in a child process and checks its
  // exit code and message.
  EXPECT_EXIT(shadeOne(scene, {0, 0, 0, 0, 0, 1}, 42, 6), testing::ExitedWithCode(50),
              "setShade: Illegal shader type \\(42\\)");
}

TEST(NormInfLights, NormalisesParallelLightsOnly) {
  LightSpec specs[3] = {parallelLight(0, 3, 4), pointLight(0, 3, 4), parallelLight(0, 0, 0)};
  // Gives the point light a direction that must come through untouched.
  specs[1].dir[1] = 3;
  // These specs don't pass through LightsAndCamera, so their indices are set here.
  for (int i = 0; i < 3; ++i) specs[i].index = static_cast<int16_t>(i);
  Ref<LightList> ll(makeLightList(3, specs));
  testing::internal::CaptureStderr();
  normInfLights(ll.get());
  EXPECT_NE(testing::internal::GetCapturedStderr().find("normInfLights: zero length light vector"),
            std::string::npos);
  const VertList* lv = ll->vertList;
  auto dirOf = [&](int light) {
    const int v = ll->lights[light].firstVert;
    return std::vector<float>{getVar(lv, v, 2), getVar(lv, v, 3), getVar(lv, v, 5)};
  };
  EXPECT_EQ(dirOf(0), (std::vector<float>{0, 0.6f, 0.8f}));
  EXPECT_EQ(dirOf(1)[1], 3.0f);
  // A zero vector has no direction to keep; it is replaced by the x axis and reported.
  EXPECT_EQ(dirOf(2), (std::vector<float>{1, 0, 0}));
}
}  // namespace
