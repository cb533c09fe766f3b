// The phong and metal models: coefficients, init, highlight lookups, the
// clamped multiply and the metal colour accumulator.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "shading/fast_math.h"
#include "shading/hilite_shaders.h"
#include "shading/hilite_table.h"
#include "shading/metal_color.h"
#include "tests/shading/shading_rig.h"

namespace {
using shrig::Rgba;
using shrig::whole;

constexpr uint8_t kPhong = 3, kMetal = 4;

// A reflection vector (or normal) straight along z, and a light whose 2.14
// z component makes the cosine lz / 4.
const Fix1616 kAlongZ[3] = {0, 0, whole(4096)};
const Fix1616 kAlongX[3] = {whole(4096), 0, 0};
void aimLight(RTLight& l, int16_t lz) { l.dir[0] = Fix214(0), l.dir[1] = Fix214(0), l.dir[2] = Fix214(lz); }

// Construction sets the coefficients; init then looks at the lights and fills in the features and
// the highlight scale, so it has to come before point. The caller owns the returned reference and
// ends with releaseRef.
Shader* initialised(const shrig::DescSpec& d, shrig::Lights& lights) {
  Shader* s = shrig::makeShader(d);
  s->init(s, 1, lights.list, 0, nullptr);
  return s;
}

// Runs the model through the shader's own point method. For phong, a is the normal and b the
// vector highlights are measured against; the metal tests pass null for a, so metalPoint must not
// read it. The filter check sits here so that each caller covers it too.
Rgba point(Shader* s, const Fix1616* a, const Fix1616* b, Fix1616 view, shrig::Lights& lights) {
  uint8_t colour[4], filter[4];
  const Fix1616 c[1] = {view};
  s->point(s, a, b, c, lights.lights.data(), int(lights.lights.size()), colour, filter);
  EXPECT_EQ(shrig::rgba(filter), shrig::rgba(s->colour)) << "the filter is the shader's colour";
  return shrig::rgba(colour);
}

// The two models scale the same inputs differently: ambient 0.5 becomes 128 for phong and 64 for
// metal, diffuse 1.0 becomes 127 and 128. Code reading ka, kd or ks has to know which model filled
// them.
TEST(HiliteShaders, ConstructorsScaleTheirCoefficients) {
  Shader* p = shrig::makeShader({.id = kPhong, .ambient = 0.5f, .diffuse = 1.0f, .specular = 0.5f, .exponent = 32});
  EXPECT_EQ(p->ka, 128);
  EXPECT_EQ(p->kd, 127);
  EXPECT_EQ(p->ks, 64);
  EXPECT_EQ(p->expo, 32);
  EXPECT_EQ(p->varMask, 0x003F);
  EXPECT_EQ(p->point, phongPoint);
  Shader* m = shrig::makeShader(
      {.id = kMetal, .colour = {9, 8, 7, 6}, .ambient = 0.5f, .diffuse = 1.0f, .specular = 0.25f, .exponent = 8});
  EXPECT_EQ(m->ka, 64);
  EXPECT_EQ(m->kd, 128);
  EXPECT_EQ(m->ks, 32);
  EXPECT_EQ(m->varMask, 0x2038);
  EXPECT_EQ(shrig::rgba(m->surfColour), (Rgba{9, 8, 7, 6}));
  EXPECT_EQ(m->point, metalPoint);
  releaseRef(p);
  releaseRef(m);
}

TEST(HiliteShaders, InitFindsLocalLightsAndSetsTheHighlightScale) {
  for (uint8_t id : {kPhong, kMetal}) {
    SCOPED_TRACE(int(id));
    shrig::Lights lights(3);
    // One spot among three lights is enough to add LOCAL_LIGHTS. It is marked before init runs,
    // because init derives the features from the lights.
    lights.lights[1].flags = LT_SPOT;
    Shader* s = initialised({.id = id, .colour = {1, 2, 3, 4}, .exponent = 32}, lights);
    EXPECT_EQ(s->features, PARALLEL | LOCAL_LIGHTS);
    EXPECT_EQ(s->varMask & 0x0140, 0x0140);
    EXPECT_EQ(s->hiliteScale, 4608);
    EXPECT_EQ(s->hiliteMin, 2750);
    EXPECT_EQ(shrig::rgba(s->surfColour), (Rgba{1, 2, 3, 4}));
    releaseRef(s);
    shrig::Lights far(2);
    s = initialised({.id = id}, far);
    EXPECT_EQ(s->features, PARALLEL);
    EXPECT_EQ(s->varMask & 0x0140, 0);
    releaseRef(s);
  }
}

TEST(MulDotColor, ClampsByTheHighHalf) {
  struct Case {
    int32_t x;
    int16_t y, want;
  };
  // x is a fraction of 0x10000: a negative x gives 0, and 0x10000 or more gives y itself. The row
  // with 1023 is the phong diffuse step for a light byte of 128: y = 128 x 127 = 16256, and 1023 x
  // 16256 >> 16 is 253.
  const Case cases[] = {
      {0x8000, 100, 50},     {0xFFFF, -1, -2},  {1023, 16256, 253},
      {0x10000, 77, 77},     {0x7FFFFFFF, -5, -5}, {-1, 100, 0}, {0, 1000, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(mulDotColor(c.x, c.y), c.want) << std::hex << c.x;
}

TEST(PhongPoint, EachTermAsksForItsOwnDotProducts) {
  shrig::Lights lights(1);  // along z
  // The diffuse term takes its cosines against the normal, A; the
  // specular term against B.
  Shader* diffuseOnly = initialised({.id = kPhong, .diffuse = 1.0f, .exponent = 32}, lights);
  // The unequal check proves that the term answers to its own vector; without it, a term that
  // stays black would pass the equal check that follows.
  EXPECT_NE(point(diffuseOnly, kAlongZ, kAlongX, 0, lights), point(diffuseOnly, kAlongX, kAlongX, 0, lights));
  EXPECT_EQ(point(diffuseOnly, kAlongZ, kAlongX, 0, lights), point(diffuseOnly, kAlongZ, kAlongZ, 0, lights));
  Shader* specularOnly = initialised({.id = kPhong, .specular = 1.0f, .exponent = 32}, lights);
  EXPECT_NE(point(specularOnly, kAlongX, kAlongZ, 0, lights), point(specularOnly, kAlongX, kAlongX, 0, lights));
  EXPECT_EQ(point(specularOnly, kAlongX, kAlongZ, 0, lights), point(specularOnly, kAlongZ, kAlongZ, 0, lights));
  releaseRef(diffuseOnly);
  releaseRef(specularOnly);
}

TEST(PhongPoint, DiffuseIsTheSquaredCosine) {
  shrig::Lights lights(2, {128, 64, 0, 255});
  // A square loses its sign, so this light would count as much as the one in front and double the
  // result if negative cosines were not dropped.
  aimLight(lights.lights[1], -0x4000);  // behind the surface: nothing
  Shader* s = initialised({.id = kPhong, .colour = {200, 200, 200, 99}, .diffuse = 1.0f, .exponent = 32}, lights);
  // d = 4095: x = 1023; mulDotColor(1023, l x 127) is 253 at l = 128, 126 at 64.
  EXPECT_EQ(point(s, kAlongZ, kAlongZ, 0, lights), (Rgba{(253 * 200) >> 8, (126 * 200) >> 8, 0, 99}));
  releaseRef(s);
}

TEST(PhongPoint, HighlightsScaleWithTheLightColour) {
  // ks = trunc(0.25 x 127 + 0.5) = 32; exponent 4 reads entry 0 for a
  // light along the reflection vector: (32 x 255) >> 7.
  shrig::Lights lights(1, {128, 255, 64, 255});
  Shader* s = initialised({.id = kPhong, .colour = {0, 0, 0, 255}, .specular = 0.25f, .exponent = 4}, lights);
  // hs is 63, so green is 255 x 63 >> 7 = 125 and blue 64 x 63 >> 7 = 31. They show on a black
  // surface because the highlight is not multiplied by the surface colour.
  const int hs = (32 * 255) >> 7;
  EXPECT_EQ(point(s, kAlongX, kAlongZ, 0, lights), (Rgba{uint8_t(hs), uint8_t((255 * hs) >> 7), uint8_t((64 * hs) >> 7), 255}))
      << "128 is the highlight itself, 255 almost twice it";
  releaseRef(s);
}

TEST(PhongPoint, TheThresholdKeepsTheLookupInsideTheTable) {
  shrig::Lights lights(1);
  // ks = 1270 so that the table's last entry, 1, still shows: (1270 x 1) >> 7.
  Shader* s = initialised({.id = kPhong, .colour = {0, 0, 0, 255}, .specular = 10.0f, .exponent = 32}, lights);
  // The cosine is a quarter of the light's z component, so the two aims land exactly on either
  // side of hiliteMin. An ordinary ks of 127 would give 127 >> 7 = 0 for both and hide the step.
  aimLight(lights.lights[0], 2749 * 4);
  EXPECT_EQ(point(s, kAlongX, kAlongZ, 0, lights).r, 0) << "d = 2749: below hiliteMin";
  aimLight(lights.lights[0], 2750 * 4);
  EXPECT_EQ(point(s, kAlongX, kAlongZ, 0, lights).r, 9) << "d = 2750: the last entry";
  EXPECT_EQ(hiliteOf(s, 2750), HIGHLITETAB1[1514]);
  EXPECT_EQ(hiliteOf(s, 4095), HIGHLITETAB1[2]) << "(1 x 4608) >> 11";
  releaseRef(s);
  Shader* wide = initialised({.id = kPhong, .specular = 1.0f, .exponent = 4}, lights);
  EXPECT_EQ(hiliteOf(wide, 4095), 255) << "a scale below 2048: along the light is entry 0";
  releaseRef(wide);
}

// The accumulator is set up with the metal's colour and strength, cleared by initMetalS before a
// new round of lights, then bumped once per light. F is worked out afresh by a bump, while S keeps
// the running sum.
TEST(MetalColor, AccumulatorShiftsFromWhiteToTheMetalColour) {
  MetalAccumulator m{};
  setupMetalS(&m, 200, 100, 0, 64);
  initMetalS(&m);
  bumpMetalS(&m, 255, 255, 128, 64, 0);
  // F falls from 0xFF00 by (255 - metal colour) x view cosine: red keeps 65280 - 55 x 255 = 51255.
  // With k = 127, red's S gains 51255 x 127 >> 16 = 99.
  EXPECT_EQ(m.F[0], 0xFF00 - 55 * 255);
  EXPECT_EQ(m.F[2], 0xFF00 - 255 * 255);
  const uint16_t k = (255 * 64 * 2) >> 8;
  EXPECT_EQ(m.S[0], ((0xFF00 - 55 * 255) * k) >> 16);
  EXPECT_EQ(m.S[1], ((((0xFF00 - 155 * 255) * 2 * 64) >> 8) * k) >> 16) << "a dim light scales F";
  EXPECT_EQ(m.S[2], 0) << "a colour byte of 0 adds nothing";
  bumpMetalS(&m, 255, 255, 128, 64, 0);
  EXPECT_EQ(m.S[0], 2 * (((0xFF00 - 55 * 255) * k) >> 16)) << "lights add up";
  initMetalS(&m);
  bumpMetalS(&m, 0, 0, 0, 0, 0);
  EXPECT_EQ(m.F[0], 0xFF00) << "white edge on";
  EXPECT_EQ(m.S[0], 0);
}

TEST(MetalPoint, TransparentMetalTurnsOpaqueAtGrazingAngles) {
  shrig::Lights none(0);
  struct Case {
    uint8_t alpha;
    int view;
    uint8_t want;
    const char* why;
  };
  // Opacity grows from alpha by (255 - alpha) x ((255 - |c|)^2 >> 8) >> 8, with the view cosine c
  // in 256ths. For alpha 100 and c = -128: 127 x 127 >> 8 = 63, 63 x 155 >> 8 = 38, and the total
  // is 138.
  const Case cases[] = {
      {255, 0, 255, "opaque stays opaque"},
      {0, 0, ((255 * 255) >> 8) * 255 >> 8, "edge on: nearly opaque"},
      {0, 256, 0, "head on: as transparent as it is"},
      {100, -128, uint8_t(((127 * 127 >> 8) * 155 >> 8) + 100), "the cosine's sign does not matter"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Shader* s = initialised({.id = kMetal, .colour = {100, 100, 100, c.alpha}, .ambient = 1.0f, .exponent = 32}, none);
    const Rgba got = point(s, nullptr, kAlongZ, whole(c.view), none);
    EXPECT_EQ(got.a, c.want);
    EXPECT_EQ(got.r, (100 * 128) >> 7) << "ambient only";
    releaseRef(s);
  }
}

TEST(MetalPoint, HighlightsAddToAmbientAndOpacity) {
  shrig::Lights lights(1);
  Shader* s = initialised({.id = kMetal, .colour = {255, 0, 0, 10}, .specular = 0.5f, .exponent = 4}, lights);
  // c = 256, h = 255: F = the metal colour x 256; k = (255 x 64 x 2) >> 8.
  const Rgba got = point(s, nullptr, kAlongZ, whole(256), lights);
  const int k = (255 * 64 * 2) >> 8;
  const int fRed = uint16_t(0xFF00 - 0 * 256);
  // k is 127, so red is 65280 x 127 >> 16 = 126, while green's F has fallen to 0: head on, the
  // highlight has purely the metal's colour.
  EXPECT_EQ(got.r, (fRed * k) >> 16);
  EXPECT_EQ(got.g, (uint16_t(0xFF00 - 255 * 256) * k) >> 16);
  // Seen head on, the view angle adds no opacity, so alpha is 10 plus the highlight's 127.
  EXPECT_EQ(got.a, 10 + ((255 * 64) >> 7) > 255 ? 255 : 10 + ((255 * 64) >> 7));
  releaseRef(s);
}

TEST(MetalPoint, AColourTableGivesTheColourPerViewCosine) {
  shrig::Lights lights(1);
  Shader* s = initialised({.id = kMetal, .colour = {0, 0, 0, 255}, .specular = 0.5f, .exponent = 32}, lights);
  // One four-byte entry per cosine from 0 to 256. Entry 40 alone is coloured, so a match shows
  // that the view cosine of -40 is looked up by its magnitude. The shader borrows this memory, and
  // the vector outlives releaseRef.
  std::vector<uint8_t> table(257 * 4, 0);
  table[40 * 4 + 0] = 200;
  table[40 * 4 + 1] = 100;
  s->metalTbl = table.data();
  s->features |= METAL_TABLE;
  const Rgba got = point(s, nullptr, kAlongZ, whole(-40), lights);
  // The accumulator the point method runs: the table's colour at full
  // strength, seen head on.
  MetalAccumulator m{};
  // The strength is 255 even though the shader's specular of 0.5 scales to 64: with a table, ks
  // does not dim the highlight.
  setupMetalS(&m, 200, 100, 0, 255);
  initMetalS(&m);
  DotState dot{};
  initGetDot(&dot, 0, 0, 4096);
  const int32_t d = lightCosine(&dot, lights.lights[0]);
  // Below hiliteMin the lookup could leave the highlight table, so the test stops here before
  // calling hiliteOf.
  ASSERT_GE(d, s->hiliteMin);
  bumpMetalS(&m, 255, hiliteOf(s, d), lights.lights[0].colour[0], lights.lights[0].colour[1],
             lights.lights[0].colour[2]);
  EXPECT_EQ(m.F[0], 0xFF00 - 55 * 255);
  uint16_t want[3];
  getMetalS(&m, &want[0], &want[1], &want[2]);
  EXPECT_EQ(got.r, want[0] > 255 ? 255 : want[0]);
  EXPECT_EQ(got.g, want[1] > 255 ? 255 : want[1]);
  EXPECT_EQ(got.b, want[2] > 255 ? 255 : want[2]);
  releaseRef(s);
}

}  // namespace
