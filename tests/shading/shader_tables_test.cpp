/*
 * Follows table attributes from loading to shaded colour: initTableShader resets a shader's table
 * state, getShaderTables loads the chain and hooks the tables up, and the sampling and lighting
 * code then reads the result. Loads go through the rig's Tables, whose callbacks log the requested
 * kind in a static list, which lets a test tell a fresh load from a reuse. That log outlives a
 * test, so it has to be cleared before its entries are compared. The later tests carry tables on
 * into spot lights and into a span darkened by a shadow map.
 */
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "scene/light_list.h"
#include "shading/hilite_table.h"
#include "shading/per_pixel.h"
#include "shading/shade_span.h"
#include "shading/table_shader.h"
#include "tests/runtime/test_support.h"
#include "tests/shading/shading_rig.h"

namespace {
using shrig::Rgba;
using shrig::whole;

// Follows nextInList, the link getShaderTables builds, not nextAttr, the order of the model's
// chain; the two orders differ.
std::vector<Attribute*> listOf(Attribute* head) {
  std::vector<Attribute*> out;
  for (Attribute* a = head; a != nullptr; a = static_cast<TableAttr*>(a)->nextInList) out.push_back(a);
  return out;
}

TEST(HiliteTable, BuiltInTableMeetsItsReferenceValues) {
  const std::pair<int, int> ref[] = {{0, 255},   {1, 254},    {2, 253},    {3, 252},    {4, 252},   {10, 247},
                                     {50, 220},  {100, 189},  {150, 162},  {200, 139},  {227, 128}, {250, 119},
                                     {300, 102}, {400, 74},   {500, 53},   {600, 38},   {700, 26},  {800, 18},
                                     {900, 12},  {1000, 8},   {1100, 5},   {1200, 3},   {1300, 2},  {1361, 2},
                                     {1362, 1},  {1514, 1}};
  for (auto [i, v] : ref) EXPECT_EQ(HIGHLITETAB1[i], v) << i;
  // Equal neighbours are allowed, as entries 3 and 4 are both 252, but a rise is not.
  for (int i = 1; i < defHiLiteTblLen; ++i) ASSERT_LE(HIGHLITETAB1[i], HIGHLITETAB1[i - 1]) << i;
}

TEST(InitTableShader, ResetsTablesAndTakesTheLights) {
  shrig::Lights lights(2);
  Shader* s = shrig::makeShader({.id = 2, .exponent = 32});
  s->expo = 32;
  // Leftover bits from an earlier use: the call must replace the features rather than add to them,
  // so just PARALLEL remains.
  s->features = TEXTURE | SHADOWS;
  initTableShader(s, 1, lights.list);
  EXPECT_EQ(s->features, PARALLEL);
  EXPECT_EQ(s->hiliteTbl, HIGHLITETAB1);
  EXPECT_EQ(s->hiliteLen, 1515);
  EXPECT_EQ(s->hiliteScale, 4608);
  // The cosine, with 4096 as 1.0, below which the table is not reached: 1515 * 4096 / 4608
  // truncates to 1346, and 4096 - 1346 = 2750.
  EXPECT_EQ(s->hiliteMin, 2750);
  EXPECT_EQ(s->lights, lights.lights.data());
  EXPECT_EQ(s->nLights, 2);
  initTableShader(s, 0, nullptr);
  EXPECT_EQ(s->features, 0);
  EXPECT_EQ(s->nLights, 0);
  s->expo = -4;  // a scale of 0: no cosine reaches a highlight
  initTableShader(s, 0, nullptr);
  // Both scales here fit (expo + 4) * 128: 36 * 128 = 4608 and 0 * 128 = 0. The threshold formula
  // divides by the scale, so zero needs a case of its own.
  EXPECT_EQ(s->hiliteScale, 0);
  EXPECT_EQ(s->hiliteMin, 4096);
  releaseRef(s);
}

class GetShaderTablesTest : public testing::Test {
 protected:
  void SetUp() override { shrig::Tables::kindsAsked().clear(); }
  shrig::Tables tables;
  Shader* shader(TableAttr* chain, uint8_t id = 2) {
    Shader* s = shrig::makeShader({.id = id});
    s->tableList = chain;
    // Runs after the chain is attached and before the test calls getShaderTables. A test that
    // changes expo later must run it again for hiliteScale and hiliteMin to follow.
    initTableShader(s, 0, nullptr);
    return s;
  }
};

TEST_F(GetShaderTablesTest, TexturesGoOnTheListFrontFirst) {
  TableAttr* second = tables.attr(TU_TEXTURE, tables.fake());
  TableAttr* first = tables.attr(TU_TEXTURE, tables.fake(), second);
  Shader* s = shader(first);
  getShaderTables(s);
  // Each texture is put at the front of texList, so the chain first, second comes out reversed.
  EXPECT_EQ(listOf(s->texList), (std::vector<Attribute*>{second, first}));
  EXPECT_EQ(s->features, TEXTURE);
  EXPECT_EQ(s->varMask, 0x0747) << "x, depth, u and v join the model's own";
  EXPECT_EQ(shrig::Tables::kindsAsked(), (std::vector<int>{TK_TEXTURE, TK_TEXTURE}));
  EXPECT_EQ(first->table->refCount, 1) << "the attribute holds its table";

  // Sampled in list order, so the first of the chain lies on top.
  std::vector<int> order;
  static_cast<shrig::FakeTable*>(first->table)->onSample = [&](Fix1616, Fix1616, Fix1616, int, uint8_t* c) {
    order.push_back(1);
    c[0] = 11;
  };
  static_cast<shrig::FakeTable*>(second->table)->onSample = [&](Fix1616, Fix1616, Fix1616, int, uint8_t* c) {
    order.push_back(2);
    c[0] = 22;
  };
  const Fix1616 uv[2] = {0, 0}, foot[2] = {0, 0};
  getTexture(s, uv, foot);
  EXPECT_EQ(order, (std::vector<int>{2, 1}));
  EXPECT_EQ(s->surfColour[0], 11);
  // The attributes belong to the fixture's Tables, which frees them itself, so the chain is
  // detached before the shader is released.
  s->tableList = nullptr;
  releaseRef(s);
}

TEST_F(GetShaderTablesTest, TableThatDoesNotLoadIsMarkedAndLeftOut) {
  TableAttr* missing = tables.attr(TU_TEXTURE, nullptr);
  TableAttr* shadow = tables.attr(TU_SHADOW, nullptr, missing);
  Shader* s = shader(shadow);
  getShaderTables(s);
  EXPECT_TRUE(missing->tdFlags & LOAD_FAILED);
  EXPECT_TRUE(shadow->tdFlags & LOAD_FAILED);
  EXPECT_EQ(s->texList, nullptr);
  EXPECT_EQ(s->shadowList, nullptr);
  EXPECT_EQ(s->features, 0);
  EXPECT_EQ(s->varMask, 0x0007);
  // The reset clears the shader's state but not LOAD_FAILED on the attributes, so the second pass
  // skips both and the log stays at two entries.
  initTableShader(s, 0, nullptr);
  getShaderTables(s);
  EXPECT_EQ(shrig::Tables::kindsAsked().size(), 2u) << "a failed table is not searched for again";
  s->tableList = nullptr;
  releaseRef(s);
}

TEST_F(GetShaderTablesTest, SharedTableIsNotLoadedAgain) {
  shrig::FakeTable* t = tables.fake(MIPMAPPED);
  TableAttr* tex = tables.attr(TU_TEXTURE, t);
  Shader* a = shader(tex);
  Shader* b = shader(tex);
  getShaderTables(a);
  getShaderTables(b);
  EXPECT_EQ(shrig::Tables::kindsAsked().size(), 1u);
  // The attribute takes the one reference and the shaders add none. The second shader still has to
  // derive its own feature bits from the table that is already loaded.
  EXPECT_EQ(t->refCount, 1);
  EXPECT_TRUE(b->features & FOOTPRINT) << "a mip map needs the footprint";
  a->tableList = b->tableList = nullptr;
  releaseRef(a);
  releaseRef(b);
}

TEST_F(GetShaderTablesTest, EachUsageHooksUpItsTable) {
  ByteTable* hilite = tables.byteTable(std::vector<uint8_t>(600, 9));
  // The table has 600 rows, but the highlight length comes from this last non-zero entry, which
  // moves the threshold up: 455 * 4096 / 4608 truncates to 404, giving 3692.
  hilite->lastNonZero = 455;
  RGBA8Table* metal = newObjectOf<RGBA8Table>([](Object*) {});
  metal->tblFormat = TBL_1DRGBA8;
  uint8_t metalEntries[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  metal->rgba = metalEntries;
  metal->tblRows = 2;
  metal->tblCols = 1;
  shrig::FakeTable* env = tables.fake();
  env->sampleEnvir = [](Shader*, EnvRotation, const Fix1616*) {};
  TableAttr* a5 = tables.attr(TU_SPOT, tables.fake());  // no use on a shader
  TableAttr* a4 = tables.attr(TU_SHADOW, tables.fake(), a5);
  TableAttr* a3 = tables.attr(TU_ENVIR, env, a4);
  TableAttr* a2 = tables.attr(TU_METAL, metal, a3);
  TableAttr* a1 = tables.attr(TU_HILITE, hilite, a2);
  Shader* s = shader(a1, 3);
  s->expo = 32;
  // shader() already ran this with the old exponent; the scale of 4608 used below needs expo to be
  // 32 first.
  initTableShader(s, 0, nullptr);
  getShaderTables(s);
  EXPECT_EQ(s->hiliteAttr, a1);
  EXPECT_EQ(s->hiliteTbl, hilite->bytes);
  EXPECT_EQ(s->hiliteLen, 455);
  EXPECT_EQ(s->hiliteMin, 4096 - 455 * 4096 / 4608);
  EXPECT_EQ(s->metalAttr, a2);
  EXPECT_EQ(s->metalTbl, metalEntries);
  EXPECT_EQ(s->envAttr, a3);
  EXPECT_EQ(s->envTable, env);
  EXPECT_EQ(listOf(s->shadowList), (std::vector<Attribute*>{a4}));
  EXPECT_EQ(s->features, METAL_TABLE | ENVMAP | SHADOWS);
  EXPECT_EQ(a5->table, nullptr) << "a spot table is the light's business";
  EXPECT_EQ(shrig::Tables::kindsAsked(), (std::vector<int>{TK_HILITE, TK_METAL, TK_ENVIR, TK_TEXTURE}));
  s->tableList = nullptr;
  releaseRef(s);
  // Made here and not through Tables, so its destructor would not free it; the entries themselves
  // are a local array.
  freeBytes(metal);
}

TEST_F(GetShaderTablesTest, ChainEndsAtAnAttributeThatIsNoTable) {
  auto* other = newObjectOf<TableAttr>([](Object*) {});
  other->attrType = ATTR_LIGHT;
  TableAttr* tex = tables.attr(TU_TEXTURE, tables.fake());
  other->nextAttr = tex;  // not followed: only tables link on
  TableAttr* first = tables.attr(TU_TEXTURE, tables.fake(), other);
  Shader* s = shader(first);
  getShaderTables(s);
  EXPECT_EQ(listOf(s->texList), (std::vector<Attribute*>{first}));
  s->tableList = nullptr;
  releaseRef(s);
  freeBytes(other);
}

TEST_F(GetShaderTablesTest, NonTableOnTheTextureListIsFatal) {
  auto* bogus = newObjectOf<TableAttr>([](Object*) {});
  bogus->attrType = ATTR_SHADER;
  Shader* s = shader(tables.attr(TU_TEXTURE, tables.fake()));
  s->texList = bogus;
  // The exit happens in a child process, so in this process texList still points at bogus and must
  // be cleared before the shader is released.
  EXPECT_EXIT(getShaderTables(s), testing::ExitedWithCode(127), "getShaderTables: bad attr in txtr list\n");
  s->tableList = nullptr;
  s->texList = nullptr;
  releaseRef(s);
  freeBytes(bogus);
}

TEST(LoadSpotTables, LoadsTheChainAndReportsAFailure) {
  shrig::Tables tables;
  TableAttr* ok = tables.attr(TU_SPOT, tables.byteTable(std::vector<uint8_t>(1024, 1)));
  TableAttr* both = tables.attr(TU_SPOT, tables.fake(), ok);
  // No fixture clears the log for this test, and entries of an earlier one would spoil the
  // comparison.
  shrig::Tables::kindsAsked().clear();
  EXPECT_EQ(loadSpotTables(both), 0);
  EXPECT_EQ(shrig::Tables::kindsAsked(), (std::vector<int>{TK_SPOT, TK_SPOT}));
  TableAttr* bad = tables.attr(TU_SPOT, nullptr, both);
  // The failing attribute heads a chain whose other two tables are already loaded; one failure is
  // enough for a result of 1.
  EXPECT_EQ(loadSpotTables(bad), 1);
  EXPECT_TRUE(bad->tdFlags & LOAD_FAILED);
}

// The axis has just a z part, so the dot product with a direction along z is the product of the
// two z values in 2.14.
RTLight spot(Fix214 axisZ) {
  RTLight l{};
  l.flags = LT_SPOT;
  l.spotAxis[2] = axisZ;
  const uint8_t base[4] = {128, 100, 64, 255};
  std::memcpy(l.baseColour, base, 4);
  std::memcpy(l.colour, base, 4);
  return l;
}

TEST(SpotFalloff, IndexRunsFromOppositeToAlongTheAxis) {
  struct Case { int16_t dirZ, axisZ; int32_t want; const char* why; };
  // The four results fit (1 + dot) * 512 - 1: dot 0.5 gives 768 - 1 = 767, and dot -1.0 gives -1,
  // which must be clamped to 0 to stay inside the 1024 entries.
  const Case cases[] = {
      {0x4000, 0x4000, 1023, "dot 1.0"},
      {-0x4000, 0x4000, 0, "dot -1.0, clamped"},
      {0, 0x4000, 511, "perpendicular"},
      {0x2000, 0x4000, 767, "dot 0.5"},
  };
  for (const Case& c : cases) {
    RTLight l = spot(Fix214(c.axisZ));
    l.dir[2] = Fix214(c.dirZ);
    EXPECT_EQ(spotIndex(&l), c.want) << c.why;
  }
}

TEST(LocalLights, SpotLightColourFollowsItsFalloffTable) {
  shrig::Tables tables;
  std::vector<uint8_t> falloff(1024);
  for (int i = 0; i < 1024; ++i) falloff[i] = static_cast<uint8_t>(i / 4);
  TableAttr* attr = tables.attr(TU_SPOT, tables.byteTable(falloff));
  ASSERT_EQ(loadSpotTables(attr), 0);
  RTLight lights[3] = {spot(Fix214(0x4000)), spot(Fix214(-0x4000)), RTLight{}};
  lights[0].tableAttr = attr;
  lights[1].tableAttr = attr;
  lights[0].pos[2] = lights[1].pos[2] = whole(16);
  lights[2].dir[0] = Fix214(0x4000);  // infinite: left alone
  const int32_t eye[3] = {0, 0, 0};
  localLights(3, lights, eye);
  EXPECT_EQ(raw(lights[0].dir[2]), 0x3FF4) << "normalised a little below 1.0, in 2.14";
  // Towards the light along the axis: index 1022, falloff 255.
  EXPECT_EQ(shrig::rgba(lights[0].colour), (Rgba{127, 99, 63, 255}));
  // Against the axis: index 0, falloff 0.
  EXPECT_EQ(shrig::rgba(lights[1].colour), (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(raw(lights[2].dir[0]), 0x4000);
}

TEST(LocalLights, DirectionSurvivesOperandsAtTheEndsOfTheRange) {
  RTLight l{};
  l.flags = LT_LOCAL;
  l.pos[0] = 0x7F000000;
  // The true difference is 0xFE000000, which as a signed 32-bit value is negative, so an unshifted
  // subtraction would point the direction away from the light.
  const int32_t eye[3] = {-0x7F000000, 0, 0};
  getLocalLiteDir(&l, eye);
  EXPECT_GT(raw(l.dir[0]), 0x3FE0) << "the difference would wrap without the shift";
  EXPECT_EQ(raw(l.dir[1]), 0);
  const int32_t atLight[3] = {0x7F000000, 0, 0};
  getLocalLiteDir(&l, atLight);
  EXPECT_EQ(raw(l.dir[0]), 0) << "no direction at the light itself";
}

TEST(GetShadows, ShadowMapDarkensItsLightPixelByPixel) {
  shrig::Lights lights(1);
  shrig::Scene scene(0.0f, lights.list);
  shrig::Tables tables;
  shrig::FakeTable* map = tables.fake();
  // s = u >> 8: 0.25, 0.75 and 1.25 at the three centres.
  map->onSample = [](Fix1616 s, Fix1616, Fix1616, int, uint8_t* c) {
    // Alpha is the shadow's opacity: 255 blocks the light, 0 lets it through, and 128 leaves 255 -
    // 128 = 127 parts of it.
    c[3] = s < 0x8000 ? 255 : s < 0x10000 ? 0 : 128;
  };
  TableAttr* attr = tables.attr(TU_SHADOW, map);
  attr->lightIndex = 0;
  TableAttr* stray = tables.attr(TU_SHADOW, tables.fake(), attr);
  // This table has no onSample, so sampling it by mistake would throw instead of passing
  // unnoticed.
  stray->lightIndex = 5;  // no such light: ignored
  Shader* s = shrig::makeShader({.id = 2, .ambient = 0.375f, .diffuse = 0.625f});
  s->tableList = stray;
  Span sp = shrig::makeSpan(s, 0, whole(3));
  shrig::setVar(sp, 0, whole(256), 0);  // fully lit by light 0
  shrig::setVar(sp, kVarU, 0, whole(3 * 128));
  SpanParts p{};
  shaderSetup(sp.xl, sp.xr, &p);
  PixelShade out[kMaxPieces];
  ASSERT_EQ(shadeSpan(scene.s, &sp, &p, out), 3);
  EXPECT_EQ(out[0].colour[0], 95) << "shadowed: ambient only";
  // The pixel after a fully shadowed one must start again from baseColour; darkening the previous
  // working colour would keep it black.
  EXPECT_EQ(out[1].colour[0], 254) << "the next pixel is lit again";
  EXPECT_EQ(out[2].colour[0], 173) << "half: (128 x 127) >> 8 = 63 of 128";
  EXPECT_EQ(shrig::rgba(lights.lights[0].baseColour), (Rgba{128, 128, 128, 255})) << "only the working colour";
  s->tableList = nullptr;
  releaseRef(s);
}

}  // namespace
