/*
 * Follows values from the vertices to the pixel for several shading models. A shader's stuffSpan
 * turns the left and right edge fields into a start and a delta per variable, and its point method
 * turns variables into a colour and a filter. The point methods are called directly for exact
 * arithmetic, while the environment and flat tests go through shadeSpan, which needs the SpanParts
 * that shaderSetup fills from the span's ends. Coordinates and variables are 16.16 fixed point, so
 * whole(1) is 0x10000. The tests own the shaders they make and release them at the end.
 */
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "shading/shade_span.h"
#include "shading/shader_methods.h"
#include "shading/table_shader.h"
#include "tests/shading/shading_rig.h"

namespace {
using shrig::Rgba;
using shrig::whole;

// The default gouraud coefficients: kd = trunc(0.625 x 255 + 0.5) = 159,
// ka = trunc(0.375 x 255 + 0.5) = 96.
shrig::DescSpec gouraud(Rgba surface = {255, 255, 255, 255}) {
  return {.id = 2, .colour = surface, .ambient = 0.375f, .diffuse = 0.625f};
}

TEST(GourShader, ConstructorScalesTheCoefficients) {
  // The specification sets no specular part and no exponent, so ks and expo come out as 0.
  Shader* s = shrig::makeShader(gouraud({1, 2, 3, 4}));
  EXPECT_EQ(s->kd, 159);
  EXPECT_EQ(s->ka, 96);
  EXPECT_EQ(s->ks, 0);
  EXPECT_EQ(s->expo, 0);
  EXPECT_EQ(shrig::rgba(s->surfColour), (Rgba{1, 2, 3, 4}));
  EXPECT_EQ(s->point, gourPoint);
  EXPECT_EQ(s->stuffSpan, stuffGourSpan);
  EXPECT_EQ(s->init, initGourShader);
  releaseRef(s);
}

// For each colour channel the result is (surface x (t + ka)) >> 8, where t is the sum of the light
// terms scaled by kd and limited to kd.
struct GourCase {
  std::vector<Rgba> lights;    // working colours
  std::vector<int> terms;      // A's integer parts (at most 3 are read)
  Rgba surface;
  Rgba want;
  const char* why;
};
constexpr Rgba kWhite{255, 255, 255, 255};
constexpr Rgba kFull{128, 128, 128, 255};
// With ambient light alone, white gives (255 x 96) >> 8 = 95. Half a term gives (255 x (79 + 96))
// >> 8 = 174, and a full term of a light at 64 gives the same, because a light channel counts as
// full from 128 on.
const GourCase kGourCases[] = {
    {{kFull}, {256}, kWhite, {254, 254, 254, 255}, "fully lit white: (255 x (kd + ka)) >> 8"},
    {{kFull, kFull, kFull}, {256, 256, 256}, kWhite, {254, 254, 254, 255}, "the sum never exceeds kd"},
    {{kFull, kFull}, {0, -40}, kWhite, {95, 95, 95, 255}, "terms of 0 and below add nothing: ambient only"},
    {{kFull}, {128}, kWhite, {174, 174, 174, 255}, "half a term: t = (159 x 128) >> 8 = 79"},
    {{{64, 128, 200, 255}}, {256}, kWhite, {174, 254, 254, 255}, "64 halves the light; 128 and 200 are full"},
    {{kFull, kFull, kFull, kFull}, {0, 0, 0}, kWhite, {95, 95, 95, 255}, "a fourth light has no term"},
    {{kFull}, {256}, {100, 0, 200, 77}, {99, 0, 199, 77}, "scales the surface colour, keeps its alpha"},
    {{}, {256}, kWhite, {95, 95, 95, 255}, "no lights"},
};

TEST(GourShader, PointFollowsTheLightTerms) {
  Shader* s = shrig::makeShader(gouraud());
  for (const GourCase& c : kGourCases) {
    SCOPED_TRACE(c.why);
    std::memcpy(s->surfColour, &c.surface, 4);
    std::vector<RTLight> lights(c.lights.size());
    for (size_t i = 0; i < lights.size(); ++i) std::memcpy(lights[i].colour, &c.lights[i], 4);
    // A and B side by side, as in a span: B[0] is a fourth term for a
    // point method that reads too far.
    Fix1616 ab[4] = {0, 0, 0, whole(256)};
    // The added half shows that only the integer part counts: 256.5 acts as 256, and -39.5 has the
    // integer part -40, which still adds nothing.
    for (size_t i = 0; i < c.terms.size(); ++i) ab[i] = whole(c.terms[i]) + 0x8000;  // fractions are ignored
    uint8_t colour[4], filter[4];
    // B starts right behind A's three values. In the case with four lights, reading B[0] as a term
    // would give 254 instead of 95.
    gourPoint(s, ab, ab + 3, nullptr, lights.data(), static_cast<int>(lights.size()), colour, filter);
    EXPECT_EQ(shrig::rgba(colour), c.want);
    // The filter is the surface colour before any lighting.
    EXPECT_EQ(shrig::rgba(filter), c.surface);
  }
  releaseRef(s);
}

TEST(CInterpShader, PointClampsTheInterpolatedColour) {
  Shader* s = shrig::makeShader({.id = 7, .colour = {9, 8, 7, 6}});
  // A carries red, green and blue, and B[0] carries alpha. -3 is raised to 0, 300 is lowered to
  // 255, and 128 with the largest fraction stays 128, so nothing is rounded up.
  const Fix1616 a[3] = {whole(-3), whole(300), whole(128) + 0xFFFF};
  const Fix1616 b[3] = {whole(300), 0, 0};
  uint8_t colour[4], filter[4];
  cinterpPoint(s, a, b, nullptr, nullptr, 0, colour, filter);
  EXPECT_EQ(shrig::rgba(colour), (Rgba{0, 255, 128, 255}));
  // The filter comes from the shader's own colour and ignores the interpolated one.
  EXPECT_EQ(shrig::rgba(filter), (Rgba{9, 8, 7, 6}));
  const Fix1616 justBelow[3] = {-0x8000, whole(0), whole(255)};
  const Fix1616 alpha[3] = {whole(-1), 0, 0};
  cinterpPoint(s, justBelow, alpha, nullptr, nullptr, 0, colour, filter);
  EXPECT_EQ(shrig::rgba(colour), (Rgba{0, 0, 255, 0})) << "-0.5 has the integer part -1";
  releaseRef(s);
}

// Vertex field k of the left edge holds k + 1, the right edge adds k / 16.
struct StuffCase {
  uint8_t id;
  std::vector<std::pair<int, int>> fieldToVar;
  uint16_t mask;
};
TEST(StuffSpan, LoadsTheModelsFieldsIntoItsVariables) {
  // A pair names a vertex field and the variable it goes to, and the mask has one bit per
  // variable: variables 3, 4 and 5 give 0x38.
  const StuffCase cases[] = {
      {2, {{2, 0}, {3, 1}, {5, 2}}, 0x0007},
      {7, {{2, 0}, {3, 1}, {5, 2}, {6, 3}}, 0x000F},
      {5, {{2, 3}, {3, 4}, {5, 5}}, 0x0038},
  };
  for (const StuffCase& c : cases) {
    SCOPED_TRACE(int(c.id));
    Shader* s = shrig::makeShader({.id = c.id});
    EXPECT_EQ(s->varMask, c.mask);
    std::vector<Fix1616> l, r;
    for (int k = 0; k < 9; ++k) {
      l.push_back(whole(k + 1));
      // The edges differ by a separate amount for each field, so a delta taken from the wrong
      // field is noticed.
      r.push_back(whole(k + 1) + k * 0x1000);
    }
    shrig::PenBuf left(l), right(r);
    Span sp = shrig::makeSpan(s, 0, whole(4));
    s->stuffSpan(&sp, left.pen, right.pen);
    // Collects the variables this model should fill, so that the loop below can check that the
    // others are still 0.
    uint16_t loaded = 0;
    for (auto [field, var] : c.fieldToVar) {
      EXPECT_EQ(sp.start[var], whole(field + 1)) << var;
      // The delta is the whole difference between the edges, not a step per pixel: the span is 4
      // pixels wide, yet nothing is divided by 4.
      EXPECT_EQ(sp.delta[var], field * 0x1000) << var;
      loaded |= static_cast<uint16_t>(1u << var);
    }
    for (int v = 0; v < 6; ++v) {
      if ((loaded & (1u << v)) == 0) {
        EXPECT_EQ(sp.start[v], 0) << "variable " << v << " untouched";
      }
    }
    releaseRef(s);
  }
}

TEST(StuffSpan, FieldsTheVerticesLackStayZero) {
  Shader* s = shrig::makeShader({.id = 7});
  // These vertices end at field 5, while this model takes variable 3 from field 6. It must not
  // read past the end of the pen.
  shrig::PenBuf left({0, 0, whole(1), whole(2), 0, whole(3)}), right({0, 0, whole(1), whole(2), 0, whole(3)});
  Span sp = shrig::makeSpan(s, 0, whole(4));
  s->stuffSpan(&sp, left.pen, right.pen);
  EXPECT_EQ(sp.start[2], whole(3));
  EXPECT_EQ(sp.start[3], 0) << "no field 6";
  releaseRef(s);
}

TEST(EnvShader, WithoutEnvironmentTableDrawsFlat) {
  shrig::Scene scene;
  Shader* s = shrig::makeShader({.id = 5, .colour = {5, 6, 7, 255}});
  EXPECT_TRUE(s->flags & ENV_NO_VIEW);
  EXPECT_EQ(shrig::rgba(s->envColour), (Rgba{5, 6, 7, 255}));
  Span sp = shrig::makeSpan(s, 0, whole(3));
  SpanParts p{};
  shaderSetup(sp.xl, sp.xr, &p);
  PixelShade out[kMaxPieces];
  // Three pixels come back as one piece, because without a table the colour is the same along the
  // span.
  EXPECT_EQ(shadeSpan(scene.s, &sp, &p, out), 1) << "the fast path";
  // Checked after shading: descToShader gives this model a point method, and it is gone once the
  // shader has been used without a table.
  EXPECT_EQ(s->point, nullptr);
  EXPECT_EQ(shrig::rgba(out[0].colour), (Rgba{5, 6, 7, 255}));
  releaseRef(s);
}

// sampleEnvir is a plain function pointer and cannot carry state, so the rotation it receives is
// kept in a static. The colour written is the integer part of the vector, which makes the
// interpolated vector readable in the result.
struct EnvProbe {
  static EnvRotation& rotation() {
    static EnvRotation r;
    return r;
  }
  static void sample(Shader* shader, EnvRotation rot, const Fix1616* v) {
    rotation() = rot;
    shader->envColour[0] = static_cast<uint8_t>(v[0] >> 16);
    shader->envColour[1] = static_cast<uint8_t>(v[1] >> 16);
    shader->envColour[2] = static_cast<uint8_t>(v[2] >> 16);
  }
};

TEST(EnvShader, ColourComesFromTheTableWithoutTheViewRotation) {
  shrig::Lights lights(1);
  shrig::Scene scene(0.0f, lights.list);
  shrig::Tables tables;
  shrig::FakeTable* env = tables.fake();
  env->sample = nullptr;
  env->sampleEnvir = EnvProbe::sample;
  Shader* s = shrig::makeShader({.id = 5, .colour = {5, 6, 7, 200}});
  shrig::FakeTable* tex = tables.fake();
  tex->onSample = [](Fix1616, Fix1616, Fix1616, int, uint8_t*) { FAIL() << "no textures on an environment"; };
  // The texture hangs behind the environment table in the same list, so the shader meets it and
  // has to leave it out.
  s->tableList = tables.attr(TU_ENVIR, env, tables.attr(TU_TEXTURE, tex));
  Span sp = shrig::makeSpan(s, 0, whole(2));
  shrig::setVar(sp, 3, whole(10), whole(20));
  shrig::setVar(sp, 4, whole(1), 0);
  shrig::setVar(sp, 5, whole(2), 0);
  SpanParts p{};
  shaderSetup(sp.xl, sp.xr, &p);
  PixelShade out[kMaxPieces];
  // The static starts out null. Setting it to the scene's view first means that the null found
  // later was really passed to the sampler.
  EnvProbe::rotation() = scene.view;
  ASSERT_EQ(shadeSpan(scene.s, &sp, &p, out), 2);
  EXPECT_EQ(s->features & (ENVMAP | TEXTURE | SHADOWS | LOCAL_LIGHTS), ENVMAP);
  EXPECT_EQ(EnvProbe::rotation(), nullptr);
  // The first pixel's centre is at 0.5 of 2, a quarter of the way: 10 + 20 x 0.25 = 15. The second
  // is at three quarters, giving 25. Alpha 200 is the shader's own, since the sampler writes three
  // channels only.
  EXPECT_EQ(shrig::rgba(out[0].colour), (Rgba{15, 1, 2, 200})) << "reflection vector at 0.5";
  EXPECT_EQ(shrig::rgba(out[1].colour), (Rgba{25, 1, 2, 200}));
  // Here the filter follows the looked-up colour, unlike the flat and gouraud models, where it
  // stays the surface colour.
  EXPECT_EQ(shrig::rgba(out[1].filter), (Rgba{25, 1, 2, 200}));
  releaseRef(s);
}

TEST(FlatShader, TexturedFlatSpanShowsTheTexturePerPixel) {
  shrig::Scene scene;
  shrig::Tables tables;
  shrig::FakeTable* tex = tables.fake();
  // Only red is written, so green, blue and alpha must survive from the surface colour.
  tex->onSample = [](Fix1616 s, Fix1616, Fix1616, int, uint8_t c[4]) { c[0] = static_cast<uint8_t>(s >> 16); };
  Shader* sh = shrig::makeShader({.id = 1, .colour = {0, 50, 60, 255}});
  sh->tableList = tables.attr(TU_TEXTURE, tex);
  Span sp = shrig::makeSpan(sh, 0, whole(3));
  // Texture coordinates carry a factor of 256. From 0 to 3 x 256 over three pixels, the centres
  // get s = 0.5, 1.5 and 2.5, whose integer parts are the pixel numbers.
  shrig::setVar(sp, kVarU, 0, whole(3 * 256));  // s = 1.0 per pixel
  SpanParts p{};
  shaderSetup(sp.xl, sp.xr, &p);
  PixelShade out[kMaxPieces];
  ASSERT_EQ(shadeSpan(scene.s, &sp, &p, out), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(shrig::rgba(out[i].colour), (Rgba{static_cast<uint8_t>(i), 50, 60, 255})) << "s = " << i << ".5";
    // The texture does not reach the filter, which keeps red at 0.
    EXPECT_EQ(shrig::rgba(out[i].filter), (Rgba{0, 50, 60, 255}));
  }
  releaseRef(sh);
}

}  // namespace
