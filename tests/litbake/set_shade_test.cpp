/*
 * Tests the baking of whole polygon lists, from choosing a shader for each vertex to the output
 * stream. SetShade's bake method first derives the facet attribute list from the list's own
 * attributes and then calls setShade, which shades the vertices, rebinds the polygon list to the
 * new lists and writes it out. Tests keep the original lists in Refs, so they can tell replaced
 * lists from kept ones. The last two tests call the vertex shader assignment and the vertex
 * packing alone, without the fixture.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "litbake/desc_fields.h"
#include "litbake/facet_shade.h"
#include "litbake/pre_shade.h"
#include "scene/attr_types.h"
#include "scene/packet.h"
#include "scene/stream.h"
#include "shading/default_sd.h"
#include "shading/shader.h"
#include "shading/shaders.h"
#include "tests/litbake/litbake_test_support.h"

namespace {
AttrDesc* shaderDesc(int id, uint8_t flags, std::array<uint8_t, 4> colour = {200, 100, 50, 255}) {
  AttrDesc* d = getDefaultSD(id);
  setShaderFlags(d, flags);
  std::memcpy(descBytes(d) + sd_at::colour, colour.data(), 4);
  return d;
}

AttrList* listOf(std::initializer_list<AttrDesc*> descs) {
  AttrList* al = newAttrList(static_cast<int16_t>(descs.size()), 0, 0);
  int i = 0;
  for (AttrDesc* d : descs) al->entries[i++].desc = d;
  return al;
}

// Polygons over consecutive vertices: {attr, vertCnt} each.
PolyList* simplePolys(std::initializer_list<std::pair<int16_t, int16_t>> polys, AttrList* al, VertList* vl) {
  // Each polygon takes the next cnt vertices of the list: for counts 4 and 4 the polygons start at
  // vertices 0 and 4. No vertex is shared here; indexPolys is there for that.
  SimplePolys* pl = newSimplePolys(static_cast<int16_t>(polys.size()), static_cast<int16_t>(polys.size()),
                                   PL_CLIPPED);
  int i = 0, at = 0;
  for (const auto& [attr, cnt] : polys) {
    pl->polys[i] = PolyRec{static_cast<int16_t>(i), attr, cnt, static_cast<int16_t>(at)};
    ++i;
    at += cnt;
  }
  bindListsToPL(pl, al, vl, nullptr);
  return pl;
}

// The vertex numbers of all polygons lie in one array, and a polygon's record holds where its part
// starts. The result is not bound to any lists yet; the caller does that.
IndexPolys* indexPolys(std::initializer_list<std::pair<int16_t, std::vector<int16_t>>> polys) {
  int total = 0;
  for (const auto& p : polys) total += static_cast<int>(p.second.size());
  IndexPolys* pl = newIndexPolys(static_cast<int16_t>(polys.size()), static_cast<int16_t>(total),
                                 static_cast<int16_t>(polys.size()), 0);
  int i = 0, at = 0;
  for (const auto& [attr, verts] : polys) {
    pl->polys[i] = PolyRec{static_cast<int16_t>(i), attr, static_cast<int16_t>(verts.size()),
                           static_cast<int16_t>(at)};
    for (int16_t v : verts) pl->vertNums[at++] = v;
    ++i;
  }
  return pl;
}

// The shader registry, the readers' lights and camera and a memory output.
class SetShade : public testing::Test {
 protected:
  void SetUp() override {
    // The type registry has to exist before the shader type is added. It is not a member of the
    // fixture, so TearDown frees it for the next test.
    initAttrTypes();
    addAttrType(ATTR_SHADER, descToShader, nullptr, nullptr);
    // Without a file name the stream writes to memory, here with a buffer of 65536 bytes.
    dst = sOpenStream(nullptr, 1 << 16, STREAM_WRITE);
    initTag(&header.tag, PAC_SIMPLEPOLYS, 0, 0);
  }
  void TearDown() override {
    closeStream(dst);
    freeAttrTypes();
  }
  // Bakes pl (kept alive by the caller's reference) with the list's own
  // attribute list as the last one read.
  int bake(PolyList* pl) {
    scene.bake.options = &options;
    // Has to run before setShade, which binds the polygon list to the facet attribute list made
    // here. An EXPECT is used because this method returns a value.
    EXPECT_EQ(setupFacetAttrList(pl->attrList, nullptr, nullptr, &scene.bake.packets), 0);
    return setShade(pl, dst, &header, &scene.bake.packets);
  }
  // Bytes in the buffer so far. The count grows over several bakes, so a test with more than one
  // compares it with an earlier value.
  size_t written() const { return static_cast<size_t>(dst->bufPtr - dst->bufBase); }

  ShadeOptions options;
  Stream* dst = nullptr;
  PacketHeader header{};
  LightsAndCamera scene{{parallelLight(0, 0, -1)}, CAM_PARALLEL};
};

// Three distinct vertices and the closing repeat, facing the light except
// the second.
VertList* triangle() {
  return floatList(6, {{0, 0, 0, 0, 0, -1}, {4, 0, 0, 0, 0, 1}, {0, 4, 0, 0, 0, -1}, {0, 0, 0, 0, 0, -1}});
}

TEST_F(SetShade, GouraudListIsBakedIntoIntensities) {
  Ref<AttrList> al(listOf({shaderDesc(2, 0)}));
  Ref<VertList> vl(triangle());
  Ref<PolyList> pl(simplePolys({{0, 4}}, al.get(), vl.get()));
  ASSERT_EQ(bake(pl.get()), 0);
  // 3 stands for a list that was shaded; lists that pass through unshaded leave 2.
  EXPECT_EQ(scene.bake.polyListError, 3);
  EXPECT_TRUE(pl->flags & PL_BAKED);
  EXPECT_EQ(pl->attrList, getFacetAttrList(&scene.bake));
  ASSERT_NE(pl->vertList, vl.get());
  EXPECT_EQ(pl->vertList->numVars, 6);
  EXPECT_FLOAT_EQ(getVar(pl->vertList, 0, 2), 256.0f);
  // The second vertex has its normal turned away from the light, so its intensity is negative.
  EXPECT_FLOAT_EQ(getVar(pl->vertList, 1, 2), -256.0f);
  EXPECT_EQ(getVar(pl->vertList, 1, 0), 4.0f);
  EXPECT_GT(written(), 0u);
}

// The three cases share one context and one stream, so a list that passes through must not disturb
// the next. The lists keep their own vertices and attributes, and the baked flag stays as it was.
TEST_F(SetShade, PassThroughListsAreWrittenUnchanged) {
  struct Case {
    const char* why;
    int numVars;
    uint16_t flags;
    const char* message;
  };
  const Case cases[] = {
      {"no room for a normal", 5, 0, ""},
      {"marked", 6, PL_MARK, ""},
      {"already baked", 6, PL_BAKED, "litbake: WARNING poly list has already been litbaked!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Ref<AttrList> al(listOf({shaderDesc(2, 0)}));
    Ref<VertList> vl(floatList(c.numVars, {{0, 0, 0, 0, 0, -1}, {0, 0, 0, 0, 0, -1}}));
    Ref<PolyList> pl(simplePolys({{0, 2}}, al.get(), vl.get()));
    pl->flags |= c.flags;
    const size_t before = written();
    testing::internal::CaptureStderr();
    ASSERT_EQ(bake(pl.get()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    EXPECT_EQ(pl->vertList, vl.get());
    EXPECT_EQ(pl->attrList, al.get());
    EXPECT_EQ(pl->flags & PL_BAKED, c.flags & PL_BAKED);
    EXPECT_GT(written(), before);
    EXPECT_EQ(scene.bake.polyListError, 2);
  }
}

TEST_F(SetShade, TooFewValuesForTheShaderIsNotRead) {
  // cinterp reads ten values per vertex; these have seven.
  Ref<AttrList> al(listOf({shaderDesc(7, 0)}));
  // Seven values would do for a gouraud vertex, so it is the shader's own need that has to be
  // checked here.
  Ref<VertList> vl(floatList(7, {{0, 0, 0, 0, 0, -1, 0}, {0, 0, 0, 0, 0, -1, 0}}));
  Ref<PolyList> pl(simplePolys({{0, 2}}, al.get(), vl.get()));
  testing::internal::CaptureStderr();
  ASSERT_EQ(bake(pl.get()), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("not shaded"), std::string::npos);
  EXPECT_EQ(pl->vertList, vl.get());
  EXPECT_EQ(scene.bake.polyListError, 2);
}

TEST_F(SetShade, CinterpVerticesGetTheGouraudColour) {
  Ref<AttrList> al(listOf({shaderDesc(2, CINTERP)}));
  Ref<VertList> vl(triangle());
  Ref<PolyList> pl(simplePolys({{0, 4}}, al.get(), vl.get()));
  ASSERT_EQ(bake(pl.get()), 0);
  const VertList* out = pl->vertList;
  // Position and depth take three values and the colour four. The normal is gone, which makes room
  // for the colour in slots 2, 3, 5 and 6.
  ASSERT_EQ(out->numVars, 7);
  EXPECT_EQ(sdShaderID(pl->attrList->entries[0].desc), 7);
  // kd 159, ka 96 from 0.625 and 0.375; a full light: colour x 255 >> 8.
  EXPECT_EQ(getVar(out, 0, 2), 199.0f);
  EXPECT_EQ(getVar(out, 0, 3), 99.0f);
  EXPECT_EQ(getVar(out, 0, 5), 49.0f);
  EXPECT_EQ(getVar(out, 0, 6), 255.0f);
  // Facing away: the ambient part only, (c x 96) >> 8.
  EXPECT_EQ(getVar(out, 1, 2), 75.0f);
  // The closing vertex is a vertex of its own here, drawn along the last
  // edge: it is coloured like the first.
  for (int slot : {2, 3, 5, 6}) EXPECT_EQ(getVar(out, 3, slot), getVar(out, 0, slot)) << "slot " << slot;
}

TEST_F(SetShade, FacetShadersGetFacetEntriesAndLinks) {
  Ref<AttrList> al(listOf({shaderDesc(1, 0), shaderDesc(2, FACET)}));
  Ref<VertList> vl(floatList(6, {{0, 0, 0, 0, 0, -1},
                                 {4, 0, 0, 0, 0, -1},
                                 {0, 4, 0, 0, 0, -1},
                                 {0, 0, 0, 0, 0, -1},
                                 {9, 9, 0, 0, 0, -1},
                                 {8, 9, 0, 0, 0, -1},
                                 {9, 8, 0, 0, 0, -1},
                                 {9, 9, 0, 0, 0, -1}}));
  // The facet polygon comes first but uses attribute 1. This tells the facet entry's number, 0,
  // apart from the attribute index stored inside it.
  Ref<PolyList> pl(simplePolys({{1, 4}, {0, 4}}, al.get(), vl.get()));
  ASSERT_EQ(bake(pl.get()), 0);
  ASSERT_NE(pl->facetArray, nullptr);
  ASSERT_EQ(pl->facetArray->numEntries, 1);
  EXPECT_EQ(pl->facetArray->entrySize, kFacetColorEntryBytes);
  const uint8_t* e = HAEntryPtr(pl->facetArray, 0);
  EXPECT_EQ(le::loadI16(e, facet_at::attrIndex), 1);
  EXPECT_EQ(le::loadI16(e, facet_at::facetKind), FACET_COLOR);
  EXPECT_EQ(e[4], 199);
  EXPECT_EQ(e[5], 99);
  EXPECT_EQ(e[6], 49);
  // A link to facet entry n is stored as -2 - n, so entry 0 becomes -2. The polygon's former
  // attribute index is not lost, as the entry holds it. The flat polygon has no entry and keeps
  // its index.
  EXPECT_EQ(pl->polys[0].attrIndex, -2);
  EXPECT_EQ(pl->polys[1].attrIndex, 0);
  EXPECT_EQ(sdShaderID(pl->attrList->entries[1].desc), 1) << "an untextured facet is drawn flat";
}

TEST_F(SetShade, AllFacetsGivesEveryPolygonAColourEntry) {
  options.allFacets = 1;
  Ref<AttrList> al(listOf({shaderDesc(1, 0, {10, 20, 30, 255}), shaderDesc(2, 0)}));
  Ref<VertList> vl(floatList(6, {{0, 0, 0, 0, 0, -1}, {4, 0, 0, 0, 0, -1}, {0, 4, 0, 0, 0, -1},
                                 {0, 0, 0, 0, 0, -1}, {4, 0, 0, 0, 0, -1}, {0, 4, 0, 0, 0, -1}}));
  Ref<PolyList> pl(simplePolys({{0, 3}, {1, 3}}, al.get(), vl.get()));
  ASSERT_EQ(bake(pl.get()), 0);
  ASSERT_EQ(pl->facetArray->numEntries, 2);
  EXPECT_EQ(pl->facetArray->entrySize, kFacetColorEntryBytes);
  const uint8_t* flat = HAEntryPtr(pl->facetArray, 0);
  // A flat polygon's colour goes into its entry unlit, while the gouraud one below gets the lit
  // colour.
  EXPECT_EQ((std::vector<int>{flat[4], flat[5], flat[6], flat[7]}), (std::vector<int>{10, 20, 30, 255}));
  EXPECT_EQ(HAEntryPtr(pl->facetArray, 1)[4], 199);
  EXPECT_EQ(pl->polys[0].attrIndex, -2);
  EXPECT_EQ(pl->polys[1].attrIndex, -3);
  EXPECT_EQ(le::loadI16(HAEntryPtr(pl->facetArray, 1), facet_at::attrIndex), 1);
}

TEST_F(SetShade, FacetValuesAverageTheDistinctVertices) {
  options.facetVars = 1;
  Ref<AttrList> al(listOf({shaderDesc(2, FACET)}));
  Ref<VertList> vl(triangle());
  Ref<PolyList> pl(simplePolys({{0, 4}}, al.get(), vl.get()));
  ASSERT_EQ(bake(pl.get()), 0);
  ASSERT_EQ(pl->facetArray->entrySize, kFacetVarsEntryBytes);
  const uint8_t* e = HAEntryPtr(pl->facetArray, 0);
  EXPECT_EQ(le::loadI16(e, facet_at::facetKind), FACET_VARS);
  // (256 - 256 + 256) / 3, not / 4 with the closing repeat.
  EXPECT_EQ(le::loadI16(e, facet_at::values), 85);
  EXPECT_EQ(le::loadI16(e, facet_at::values + 2), 0);
  EXPECT_EQ(sdShaderID(pl->attrList->entries[0].desc), 2);
}

// In each case two triangles share vertex 0, which can have just one shader. A flat polygon gives
// way in silence, whichever comes first. Otherwise the first polygon's shader stays and the clash
// is reported, also when two CINTERP polygons differ in nothing but their colour.
TEST(AssignVertShaders, FlatYieldsAndCollisionsWarn) {
  Ref<AttrList> al(listOf({shaderDesc(1, 0), shaderDesc(2, 0), shaderDesc(2, CINTERP),
                           shaderDesc(2, CINTERP, {1, 2, 3, 4}), shaderDesc(5, 0)}));
  Ref<VertList> vl(floatList(6, {{}, {}, {}, {}, {}}));
  struct Case {
    const char* why;
    std::initializer_list<std::pair<int16_t, std::vector<int16_t>>> polys;
    uint8_t want;  // shader of vertex 0
    const char* message;
  };
  const Case cases[] = {
      {"flat then gouraud", {{0, {0, 1, 0}}, {1, {0, 2, 0}}}, 2, ""},
      {"gouraud then flat", {{1, {0, 1, 0}}, {0, {0, 2, 0}}}, 2, ""},
      {"cinterp and plain", {{2, {0, 1, 0}}, {1, {0, 2, 0}}}, 2, "setShade: Shading cinterp collision at vertex 0\n"},
      {"two cinterp colours", {{2, {0, 1, 0}}, {3, {0, 2, 0}}}, 2, "setShade: Shading cinterp collision at vertex 0\n"},
      {"gouraud and environment",
       {{1, {0, 1, 0}}, {4, {0, 2, 0}}},
       2,
       "setShade: Shading type collision at vertex (0) - (gouraud) (environment)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    IndexPolys* ip = indexPolys(c.polys);
    Ref<PolyList> pl(ip);
    bindListsToPL(ip, al.get(), vl.get(), nullptr);
    // One element for each of the five vertices; the VertexShaders record points at these arrays,
    // which assignVertShaders fills in.
    uint8_t shader[5] = {}, cinterp[5] = {};
    const AttrDesc* desc[5] = {};
    VertexShaders vs{shader, cinterp, desc};
    testing::internal::CaptureStderr();
    assignVertShaders(ip, &vs);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.substr(0, std::strlen(c.message)), c.message);
    EXPECT_EQ(shader[0], c.want);
    // The descriptor has to come from the same polygon as the shader: the first one, or the second
    // when the first is flat (attribute 0), which is attribute 1 in that case.
    EXPECT_EQ(desc[0], al->entries[c.polys.begin()->first == 0 ? 1 : c.polys.begin()->first].desc);
  }
}

// Nine values are packed into seven, one of them extra: slots 0 to 5 stay, old slot 8 moves to
// slot 6, and old slots 6 and 7 are dropped.
TEST(PackVertexList, KeepsTheHeadAndTheExtraValues) {
  Ref<AttrList> al(listOf({shaderDesc(2, 0)}));
  Ref<VertList> vl(floatList(9, {{0, 1, 2, 3, 4, 5, 6, 7, 8}, {10, 11, 12, 13, 14, 15, 16, 17, 18}}));
  vl->aux[1] = 77;
  Ref<PolyList> pl(simplePolys({{0, 2}}, al.get(), vl.get()));
  ASSERT_EQ(packVertexList(pl.get(), 7, 1), 0);
  const VertList* out = pl->vertList;
  ASSERT_EQ(out->numVars, 7);
  for (int s = 0; s < 6; ++s) EXPECT_EQ(getVar(out, 1, s), 10 + s);
  EXPECT_EQ(getVar(out, 0, 6), 8);
  EXPECT_EQ(getVar(out, 1, 6), 18);
  // The list's aux values belong to it as much as the vertices do, so the packed list has to carry
  // them over.
  EXPECT_EQ(out->aux[1], 77u);
}
}  // namespace
