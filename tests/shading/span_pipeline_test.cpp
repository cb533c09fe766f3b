/*
 * Traces a span from its partition into pixel pieces to the shaded records. shaderSetup splits
 * [xl, xr) into a first piece, whole pixels and a last piece; firstChunk and nextChunk cut long
 * partitions into chunks, and shadeSpan shades one chunk per call. Variables enter as a left-end
 * value and a difference over the span, and become per-pixel steps before use. A probe model
 * records where it was sampled, which ties the shaded output back to the partition. The remaining
 * tests cover texture footprints, flat and facet shading, the way back to eye space, and the
 * default shader.
 */
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "shading/shade_span.h"
#include "shading/span_vars.h"
#include "shading/un_do_persp.h"
#include "tests/runtime/test_support.h"
#include "tests/shading/shading_rig.h"

namespace {
using shrig::fx;
using shrig::whole;

// Partition of [xl, xr): the records' coverages and sample positions.
struct PartitionCase {
  // Positions are in pixels, coverages in 16.16 with 0x10000 for a whole pixel. A piece is sampled
  // at its pixel's centre, held within [xl, xr].
  double xl, xr;
  std::vector<Fix1616> cover;
  std::vector<double> at;
  // Counts the whole pixels between the first and last piece; -1 marks a span of a single piece,
  // so the number of pieces is nMid + 2.
  int16_t nMid;
  const char* why;
};
const PartitionCase kPartitions[] = {
    {10.25, 10.75, {0x8000}, {10.5}, -1, "inside one pixel, over its centre"},
    {10.75, 10.9, {0x2666}, {10.75}, -1, "right of the centre: sampled at xl"},
    {10.1, 10.4, {fx(10.4) - fx(10.1)}, {10.4}, -1, "left of the centre: sampled at xr"},
    {10.25, 13.0, {0xC000, 0x10000, 0x10000}, {10.5, 11.5, 12.5}, 1, "xr on a boundary: the last piece is whole"},
    {10.0, 12.0, {0x10000, 0x10000}, {10.5, 11.5}, 0, "two whole pixels, none between"},
    {10.75, 12.25, {0x4000, 0x10000, 0x4000}, {10.75, 11.5, 12.25}, 1, "partial ends short of their centres"},
};

TEST(ShaderSetup, WorkedPartitions) {
  for (const PartitionCase& c : kPartitions) {
    SCOPED_TRACE(c.why);
    SpanParts p{};
    shaderSetup(fx(c.xl), fx(c.xr), &p);
    EXPECT_EQ(p.nMid, c.nMid);
    EXPECT_EQ(p.nPix, static_cast<int16_t>(c.cover.size()));
    EXPECT_EQ(p.width, fx(c.xr) - fx(c.xl));
    std::vector<Fix1616> cover{p.firstCov};
    std::vector<Fix1616> at{p.firstX};
    // With nMid at -1 this loop does not run, and the single piece is described by the first-piece
    // fields alone.
    for (int i = 0; i < p.nMid; ++i) {
      cover.push_back(kOne1616);
      at.push_back(p.midX + i * kOne1616);
    }
    if (p.hasLast) {
      cover.push_back(p.lastCov);
      at.push_back(p.lastX);
    }
    EXPECT_EQ(cover, c.cover);
    std::vector<Fix1616> want;
    for (double x : c.at) want.push_back(fx(x));
    EXPECT_EQ(at, want);
  }
}

TEST(ShaderSetup, OnePixelKeepsTheSpansWidth) {
  SpanParts p{};
  shaderSetup(fx(10.25), fx(11.0), &p);
  EXPECT_EQ(p.nPix, 1);
  EXPECT_EQ(p.hasLast, 0);
  // An xr on a boundary counts as the end of the pixel to its left, so its fraction is just under
  // 1.0. The coverage is still the exact difference, 0xC000 and not 0xBFFF.
  EXPECT_EQ(p.xrFrac, 0xFFFF) << "xr on a boundary";
  EXPECT_EQ(p.firstCov, 0xC000);
  EXPECT_EQ(p.firstX, fx(10.5));
}

// A model that shows where each pixel was sampled: its colour is the
// integer and fraction of x (variable 6), its filter the pixel's cur[0].
std::vector<Fix1616>& sampledX() {
  static std::vector<Fix1616> xs;
  return xs;
}
void probePoint(Shader* shader, const Fix1616* a, const Fix1616*, const Fix1616*, RTLight*, int, uint8_t colour[4],
                uint8_t filter[4]) {
  sampledX().push_back(a[kVarX]);
  std::memcpy(colour, shader->colour, 4);
  // Carries all 32 bits of cur[0] out through the filter, so a test can copy them back into a
  // Fix1616; these bytes are not a colour.
  std::memcpy(filter, &a[0], 4);
}

struct Probe {
  shrig::Scene scene;
  Shader* shader;
  Probe() {
    shader = shrig::makeShader({.id = 7});
    shader->point = probePoint;
    shader->init = nullptr;
    // Stands in for the set-up shadeSpan does on a shader's first use, so the features and mask
    // chosen below stay as they are.
    shader->flags |= INITED;
    shader->features = PARALLEL;
    shader->varMask = 0x0041;  // cur[0] and x
    // The sample log is static, so each new probe has to start it afresh.
    sampledX().clear();
  }
  ~Probe() { releaseRef(shader); }
};

TEST(ShadeSpan, SamplesEachPieceWhereThePartitionSays) {
  for (const PartitionCase& c : kPartitions) {
    SCOPED_TRACE(c.why);
    Probe probe;
    Span sp = shrig::makeSpan(probe.shader, fx(c.xl), fx(c.xr));
    SpanParts p{};
    shaderSetup(sp.xl, sp.xr, &p);
    PixelShade out[kMaxPieces];
    const int n = shadeSpan(probe.scene.s, &sp, &p, out);
    ASSERT_EQ(n, static_cast<int>(c.cover.size()));
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(out[i].coverage, c.cover[i]) << i;
      // The step of x is 1.0 per pixel up to single-precision rounding.
      EXPECT_NEAR(sampledX()[i], fx(c.at[i]), 4) << i;
    }
  }
}

TEST(ShadeSpan, LongSpanIsShadedInChunksOfAtMost32) {
  Probe probe;
  Span sp = shrig::makeSpan(probe.shader, fx(0.5), fx(100.5));
  SpanParts p{};
  shaderSetup(sp.xl, sp.xr, &p);
  // Half a pixel at the left, 99 whole pixels, and half a pixel at the right.
  ASSERT_EQ(p.nPix, 101);
  SpanChunks chunks{};
  // Must come before the first shadeSpan: it trims the partition to its first 32 pieces and keeps
  // the rest in chunks for nextChunk to hand out.
  firstChunk(&p, sp.xl, &chunks);
  std::vector<int> counts;
  std::vector<Fix1616> chunkStarts;
  Fix1616 covered = 0;
  do {
    PixelShade out[kMaxPieces];
    chunkStarts.push_back(chunks.chunkX);
    const int n = shadeSpan(probe.scene.s, &sp, &p, out);
    counts.push_back(n);
    Fix1616 w = 0;
    for (int i = 0; i < n; ++i) w += out[i].coverage;
    EXPECT_EQ(w, p.width) << "a chunk's pieces fill its width";
    covered += w;
  } while (nextChunk(&p, &chunks));
  // The first chunk is the half pixel and 31 whole ones, so it ends at 32.0. Two chunks of 32
  // whole pixels follow, and 4 whole pixels with the last half remain.
  EXPECT_EQ(counts, (std::vector<int>{32, 32, 32, 5}));
  EXPECT_EQ(chunkStarts, (std::vector<Fix1616>{fx(0.5), fx(32.0), fx(64.0), fx(96.0)}));
  EXPECT_EQ(covered, fx(100.0));
  ASSERT_EQ(sampledX().size(), 101u);
  for (int i = 0; i < 101; ++i) {
    const double centre = i == 0 ? 0.5 : i == 100 ? 100.5 : i + 0.5;
    EXPECT_NEAR(sampledX()[i], fx(centre), 16) << "pixel " << i << ": stepping adds no visible drift";
  }
}

TEST(SpanChunks, ShortPartitionIsOneChunk) {
  SpanParts p{};
  shaderSetup(fx(0.5), fx(31.5), &p);  // 32 pieces
  SpanChunks chunks{};
  firstChunk(&p, fx(0.5), &chunks);
  // The partition already fits the limit, 1 + 30 + 1 = 32, so firstChunk leaves the last piece in
  // place.
  EXPECT_EQ(p.nMid, 30);
  EXPECT_EQ(p.hasLast, 1);
  EXPECT_FALSE(nextChunk(&p, &chunks));
}

TEST(SpanChunks, ExactlyThirtyTwoLeftEndWithALoneLastPiece) {
  SpanParts p{};
  shaderSetup(fx(0.5), fx(64.5), &p);  // first + 63 whole + last
  SpanChunks chunks{};
  firstChunk(&p, fx(0.5), &chunks);
  std::vector<int> wholes{p.nMid};
  while (nextChunk(&p, &chunks)) wholes.push_back(p.nMid);
  // After the first piece and 31 whole pixels, 32 whole pixels and the last piece are left, one
  // too many for a chunk. The last piece must then form a chunk without any whole pixels instead
  // of being dropped.
  EXPECT_EQ(wholes, (std::vector<int>{31, 32, 0}));
  EXPECT_EQ(p.width, 0x8000) << "the last chunk is the last partial pixel";
}

TEST(SetDeltas, StepsPerPixel) {
  Shader* sh = shrig::makeShader({.id = 7});
  Span sp = shrig::makeSpan(sh, fx(2.0), fx(6.0));
  shrig::setVar(sp, 0, whole(100), whole(-40));
  shrig::setVar(sp, 1, whole(7), whole(8));
  shrig::setVar(sp, 13, 0, whole(12));  // outside the mask
  // Divides the differences by the width of 4 for variables 0 and 1: -40 becomes -10 and 8 becomes
  // 2. A variable outside the mask keeps its whole difference although STEPS_PENDING is cleared.
  setDeltas(&sp, 0x0003);
  EXPECT_EQ(sp.delta[0], whole(-10));
  EXPECT_EQ(sp.delta[1], whole(2));
  EXPECT_EQ(sp.delta[13], whole(12)) << "left as it was";
  EXPECT_FALSE(sp.flags & STEPS_PENDING);
  releaseRef(sh);
}

TEST(SetDeltas, SpansOfAQuarterPixelOrLessGetZeroSteps) {
  Shader* sh = shrig::makeShader({.id = 7});
  // Dividing by such widths is useless or impossible: at 0x100, 1/256 pixel, a difference of 200
  // would give a step of 51200, beyond what 16.16 can hold, and at 0 there is no quotient.
  for (Fix1616 w : {0x4000, 0x100, 0}) {
    Span sp = shrig::makeSpan(sh, fx(10.875), fx(10.875) + w);
    shrig::setVar(sp, 0, whole(10), whole(200));
    setDeltas(&sp, 0x0001);
    EXPECT_EQ(sp.delta[0], 0) << w;
  }
  Span wider = shrig::makeSpan(sh, fx(10.875), fx(10.875) + 0x4001);
  shrig::setVar(wider, 0, whole(10), whole(1));
  setDeltas(&wider, 0x0001);
  EXPECT_NE(wider.delta[0], 0) << "just over a quarter pixel";
  releaseRef(sh);
}

TEST(ShadeSpan, NarrowSpanCarriesItsLeftEndValuesIntoEveryPiece) {
  Probe probe;
  // A quarter pixel across a pixel boundary: two pieces.
  Span sp = shrig::makeSpan(probe.shader, fx(10.875), fx(11.125));
  shrig::setVar(sp, 0, whole(50), whole(100));
  SpanParts p{};
  shaderSetup(sp.xl, sp.xr, &p);
  PixelShade out[kMaxPieces];
  ASSERT_EQ(shadeSpan(probe.scene.s, &sp, &p, out), 2);
  for (int i = 0; i < 2; ++i) {
    Fix1616 v;
    std::memcpy(&v, out[i].filter, 4);
    EXPECT_EQ(v, whole(50)) << i;
    // The partition puts the second sample at 11.125, but with zero steps the model sees 10.875 in
    // both pieces.
    EXPECT_EQ(sampledX()[i], fx(10.875)) << "x is not stepped either";
  }
}

// Texture variables: u over [xl, xr) and the neighbouring line's u.
struct FootprintCase {
  Fix1616 lStep, rStep;
  Fix1616 want;
  const char* why;
};
TEST(AdjustVars, FootprintIsStepInXPlusStepInY) {
  const FootprintCase cases[] = {
      {0, 0, 0x18000, "u grows 1.0 per pixel and 0.5 per line"},
      {fx(2.0), fx(2.0), 0x28000, "the neighbouring line starts 2 pixels further on"},
      {0, fx(3.75), 0x10000, "neighbouring width a quarter pixel: no y part"},
  };
  for (const FootprintCase& c : cases) {
    SCOPED_TRACE(c.why);
    Shader* sh = shrig::makeShader({.id = 1});
    Span sp = shrig::makeSpan(sh, 0, fx(4.0));
    sp.lStep = c.lStep;
    sp.rStep = c.rStep;
    shrig::setVar(sp, kVarU, 0, whole(4));
    shrig::setVar(sp, kVarFootU, -0x8000, whole(4));
    adjustVars(&sp, 0x0740, 0);
    EXPECT_EQ(sp.delta[kVarU], kOne1616);
    EXPECT_EQ(sp.cur[kVarFootU], c.want);
    EXPECT_EQ(sp.delta[kVarFootU], 0) << "constant along the span";
    // The second call must find the steps already made. Dividing by the width again would turn the
    // step of 1.0 into 0.25 and give 0.875 here.
    adjustVars(&sp, 0x0740, fx(3.5));
    EXPECT_EQ(sp.cur[kVarU], fx(3.5));
    EXPECT_EQ(sp.cur[kVarFootU], c.want);
    releaseRef(sh);
  }
}

TEST(AdjustVars, PositionsFromStartNotFromThePreviousPixel) {
  Shader* sh = shrig::makeShader({.id = 7});
  Span sp = shrig::makeSpan(sh, fx(1.0), fx(5.0));
  shrig::setVar(sp, 2, whole(10), whole(20));
  // The step is 20 / 4 = 5 per pixel. Going from 3.0 back to 2.0 shows that cur is worked out from
  // start, 10 + 5 * 1 = 15, and does not build on the previous call.
  adjustVars(&sp, 0x0004, fx(3.0));
  EXPECT_EQ(sp.cur[2], whole(20));
  adjustVars(&sp, 0x0004, fx(2.0));
  EXPECT_EQ(sp.cur[2], whole(15));
  adjustVars(&sp, 0x0004, fx(0.5));
  EXPECT_EQ(sp.cur[2], whole(10)) << "left of xl: the left-end value";
  releaseRef(sh);
}

TEST(ShadeSpan, FlatSpanIsOneRecordOfTheWholeWidth) {
  shrig::Scene scene;
  Shader* sh = shrig::makeShader({.id = 1, .colour = {10, 20, 30, 255}});
  Span sp = shrig::makeSpan(sh, fx(3.25), fx(40.5));
  SpanParts p{};
  shaderSetup(sp.xl, sp.xr, &p);
  PixelShade out[kMaxPieces];
  // The partition has 38 pieces, but a colour that cannot vary along the span needs just one
  // record, whose coverage is the full width and so may exceed 1.0.
  ASSERT_EQ(shadeSpan(scene.s, &sp, &p, out), 1);
  EXPECT_EQ(shrig::rgba(out[0].colour), (shrig::Rgba{10, 20, 30, 255}));
  EXPECT_EQ(shrig::rgba(out[0].filter), (shrig::Rgba{10, 20, 30, 255}));
  EXPECT_EQ(out[0].coverage, fx(40.5) - fx(3.25));
  EXPECT_TRUE(sh->flags & INITED);
  EXPECT_TRUE(sh->features & PARALLEL) << "projection 0.0";

  Shader* facet = shrig::makeShader({.id = 1, .flags = FACET, .colour = {10, 20, 30, 128}});
  Span fs = shrig::makeSpan(facet, fx(3.25), fx(40.5));
  // The facet words hold packed colour bytes, low byte first, so 0x0201 and 0x0403 read as 1, 2,
  // 3, 4.
  fs.facet[0] = 0x0201;
  fs.facet[1] = 0x0403;
  ASSERT_EQ(shadeSpan(scene.s, &fs, &p, out), 1);
  EXPECT_EQ(shrig::rgba(out[0].colour), (shrig::Rgba{1, 2, 3, 4})) << "the facet's colour";
  EXPECT_EQ(shrig::rgba(out[0].filter), (shrig::Rgba{10, 20, 30, 128}));
  releaseRef(sh);
  releaseRef(facet);
}

TEST(ShadeSpan, FacetInputsAreTheFacetValues) {
  shrig::Scene scene;
  Shader* sh = shrig::makeShader({.id = 7, .flags = FACET, .colour = {255, 255, 255, 0}});
  EXPECT_EQ(sh->varMask, 0);
  Span sp = shrig::makeSpan(sh, fx(1.0), fx(3.0));
  // Facet values replace interpolated ones, so the mask is empty and both pixels get the same
  // colour. The values are clamped to a byte: -3 becomes 0 and 300 becomes 255.
  const int16_t facet[7] = {40, -3, 300, 77, 0, 0, 0};
  std::memcpy(sp.facet, facet, sizeof facet);
  SpanParts p{};
  shaderSetup(sp.xl, sp.xr, &p);
  PixelShade out[kMaxPieces];
  ASSERT_EQ(shadeSpan(scene.s, &sp, &p, out), 2);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(shrig::rgba(out[i].colour), (shrig::Rgba{40, 0, 255, 77})) << i;
  releaseRef(sh);
}

TEST(UnDoPersp, ParallelIsScaleAndOffset) {
  shrig::Scene scene(0.0f);
  // Three scales, three offsets and the texture depth scale. Under parallel projection the offsets
  // are added in raw 16.16 units, so 100 means 100/65536.
  scene.frame.eye = EyeMap{0.5f, 2.0f, 0.25f, 100.0f, -3.0f, 8.0f, 99.0f};
  const int32_t xyz[3] = {fx(10.0), fx(-4.0), fx(1.0)};
  int32_t eye[3];
  unDoXYZ(scene.s, xyz, eye);
  EXPECT_EQ(eye[0], fx(5.0) + 100);
  EXPECT_EQ(eye[1], fx(-8.0) - 3);
  EXPECT_EQ(eye[2], fx(0.25) + 8);
}

TEST(UnDoPersp, PerspectiveDividesByDepthAndSetsTheTextureScale) {
  shrig::Scene scene(1.0f);
  // q = 8 / (z - 2): at z = 4 the eye depth is 4.
  scene.frame.eye = EyeMap{0.5f, 0.25f, 8.0f, 1.0f, 2.0f, 2.0f, 0.125f};
  const int32_t xyz[3] = {fx(3.0), fx(6.0), fx(4.0)};
  int32_t eye[3];
  unDoXYZ(scene.s, xyz, eye);
  // Under perspective the x and y offsets are in whole units and are subtracted before multiplying
  // by depth and scale: (3 - 1) * 4 * 0.5 = 4.
  EXPECT_EQ(eye[0], fx((3.0 - 1.0) * 4.0 * 0.5));
  EXPECT_EQ(eye[1], fx((6.0 - 2.0) * 4.0 * 0.25));
  EXPECT_EQ(eye[2], fx(4.0));
  const Fix1616 uv[2] = {fx(3.0), fx(-1.5)};
  Fix1616 out[2];
  // Relies on the texture scale the preceding unDoXYZ call left in frame.persp; no depth is passed
  // here.
  unDoUV(scene.frame.persp, uv, out);
  EXPECT_EQ(out[0], fx(1.5)) << "g = 0.125 x 4";
  EXPECT_EQ(out[1], fx(-0.75));

  const int32_t nearer[3] = {0, 0, fx(10.0)};
  int32_t depthOnly[3] = {7, 7, 0};
  // At z = 10 the depth is 8 / (10 - 2) = 1, so the texture scale is replaced by 0.125 and u = 3
  // becomes 0.375.
  unDoZ(scene.frame.eye, nearer, depthOnly, &scene.frame.persp);
  EXPECT_EQ(depthOnly[2], fx(1.0));
  EXPECT_EQ(depthOnly[0], 7) << "unDoZ leaves x and y";
  unDoUV(scene.frame.persp, uv, out);
  EXPECT_EQ(out[0], fx(0.375));
}

// A texture that reports its coordinates as the colour's first bytes.
TEST(ShadeSpan, TextureCoordinatesAreDirectUnderParallelAndScaledUnderPerspective) {
  for (float projection : {0.0f, 1.0f}) {
    SCOPED_TRACE(projection);
    shrig::Scene scene(projection);
    scene.frame.eye = EyeMap{1.0f, 1.0f, 8.0f, 0.0f, 0.0f, 0.0f, 0.5f};  // q = 8 / z
    shrig::Tables tables;
    shrig::FakeTable* tex = tables.fake();
    std::vector<Fix1616> seen;
    // Records the s coordinate for the checks below; the colour just gets a marker byte that shows
    // the texture was applied.
    tex->onSample = [&](Fix1616 s, Fix1616, Fix1616, int, uint8_t c[4]) {
      seen.push_back(s);
      c[0] = 1;
    };
    Shader* sh = shrig::makeShader({.id = 1});
    sh->tableList = tables.attr(TU_TEXTURE, tex);
    Span sp = shrig::makeSpan(sh, fx(0.0), fx(2.0));
    // u 0x100 per pixel (s = u >> 8: 1.0 per pixel); depth 2 at both ends.
    shrig::setVar(sp, kVarU, whole(0x100), whole(0x200));
    shrig::setVar(sp, kVarZ, fx(2.0), 0);
    SpanParts p{};
    shaderSetup(sp.xl, sp.xr, &p);
    PixelShade out[kMaxPieces];
    ASSERT_EQ(shadeSpan(scene.s, &sp, &p, out), 2);
    EXPECT_EQ(out[0].colour[0], 1) << "the texture's colour";
    // Depth 2 gives q = 8 / 2 = 4 and a scale of 2, so under perspective the samples fall at 3.0
    // and 5.0 instead of 1.5 and 2.5.
    const double g = projection == 0.0f ? 1.0 : 0.5 * 4.0;  // texDepthScale x q
    // Sampled at the centres 0.5 and 1.5: u = 0x180 and 0x280.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], fx(1.5 * g));
    EXPECT_EQ(seen[1], fx(2.5 * g));
    releaseRef(sh);
  }
}

TEST(DefaultShader, IsOneSharedOpaqueOrangeFlatShader) {
  ShadeFrame frame;
  Shader* d = getDefaultShader(&frame);
  // The shader is made on the first request and kept in the frame, so a second request returns the
  // same pointer.
  EXPECT_EQ(getDefaultShader(&frame), d);
  EXPECT_GE(d->refCount, 1);
  EXPECT_EQ(d->attrType, ATTR_SHADER);
  EXPECT_EQ(d->shaderID, 1);
  EXPECT_EQ(d->tableList, nullptr);
  EXPECT_EQ(d->varMask, 0);
  EXPECT_EQ(d->point, nullptr);
  EXPECT_EQ(d->stuffSpan, nullptr);
  EXPECT_EQ(shrig::rgba(d->colour), (shrig::Rgba{255, 150, 0, 255}));
  // The frame is a plain local without the rig's Scene around it, so it is freed by hand; d must
  // not be used after this.
  freeShadeFrame(&frame);
  EXPECT_EQ(frame.defaultShader, nullptr);
}

}  // namespace
