/*
 * Checks how the attribute list of a polygon list is turned into the facet attribute list used for
 * the output. The fixture gives each test a fresh bake context; a test builds a list by hand,
 * passes it to setup and then reads the result through facetEntry, so setup has to come first.
 * Input and output entries share their index, which lets a test compare both sides. The last test
 * calls isTextured directly on hand-made chains of links and needs no context.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "litbake/desc_fields.h"
#include "litbake/facet_shade.h"
#include "litbake/pre_shade.h"
#include "runtime/memory.h"
#include "scene/attr_list.h"
#include "shading/default_sd.h"
#include "shading/shader.h"
#include "shading/table.h"

namespace {
// The link is the list index of the next descriptor in the chain; -1 ends the chain.
AttrDesc* shaderDesc(int id, uint8_t flags, int16_t link = -1) {
  AttrDesc* d = getDefaultSD(id);
  setShaderFlags(d, flags);
  setDescLink(d, link);
  const uint8_t colour[4] = {200, 100, 50, 255};
  std::memcpy(descBytes(d) + sd_at::colour, colour, 4);
  return d;
}
// A table descriptor of a usage, long enough for its usage field.
AttrDesc* tableDesc(int16_t usage, int16_t link = -1) {
  auto* d = static_cast<uint8_t*>(getBytes(40));
  // Zeroed before the header goes in, so fields that no test sets read as 0.
  std::memset(d, 0, 40);
  initDescHeader(d, ATTR_TABLE, ATTR_OWNED, 40, link);
  le::storeI16(d, tdesc_at::usage, usage);
  return asDesc(d);
}
AttrList* listOf(std::initializer_list<AttrDesc*> descs) {
  AttrList* al = newAttrList(static_cast<int16_t>(descs.size()), 0, 0);
  int i = 0;
  for (AttrDesc* d : descs) al->entries[i++].desc = d;
  return al;
}
class FacetAttrList : public testing::Test {
 protected:
  void SetUp() override { initBakeContext(&bake, &options); }
  void TearDown() override { freeBakeContext(&bake); }
  int setup(AttrList* al) { return setupFacetAttrList(al, nullptr, nullptr, &bake.packets); }
  const AttrDesc* facetEntry(int i) const { return getFacetAttrList(&bake)->entries[i].desc; }
  ShadeOptions options;
  BakeContext bake;
};

// CINTERP loses to FACET on the gouraud entry, which gives the one message expected here. Shaders
// 1 and 7 carry both flags too, but they lose them without a message. The flags are cleared in the
// input list itself, not just in the output.
TEST_F(FacetAttrList, ModelsWithoutBakingLoseFacetAndCinterp) {
  AttrList* al = listOf({shaderDesc(1, FACET | CINTERP), shaderDesc(5, FACET), shaderDesc(6, CINTERP),
                         shaderDesc(7, FACET | CINTERP), shaderDesc(2, FACET | CINTERP)});
  Ref<AttrList> hold(al);
  testing::internal::CaptureStderr();
  ASSERT_EQ(setup(al), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "setupFacetAttrList: FACET and CINTERP set.  CINTERP ignored.\n");
  for (int i = 0; i < 4; ++i) EXPECT_EQ(sdShaderFlags(al->entries[i].desc), 0) << i;
  EXPECT_EQ(sdShaderFlags(al->entries[4].desc), FACET);
  // An untextured facet gouraud becomes flat in the output.
  EXPECT_EQ(sdShaderID(facetEntry(4)), 1);
  EXPECT_EQ(sdShaderID(facetEntry(1)), 5);
}

TEST_F(FacetAttrList, CinterpBecomesColourInterpolationWithItsColour) {
  Ref<AttrList> al(listOf({shaderDesc(2, CINTERP)}));
  ASSERT_EQ(setup(al.get()), 0);
  const AttrDesc* d = facetEntry(0);
  EXPECT_EQ(sdShaderID(d), 7);
  EXPECT_EQ(sdShaderFlags(d), 0);
  EXPECT_EQ(std::memcmp(sdColour(d), sdColour(al->entries[0].desc), 4), 0);
  EXPECT_EQ(sdShaderID(al->entries[0].desc), 2) << "the input list keeps its shader";
}

TEST_F(FacetAttrList, TexturedFacetKeepsItsShader) {
  // The chain runs 0 to 1 to 2: the highlight table does not count as a texture, so the search has
  // to go on to entry 2.
  Ref<AttrList> al(listOf({shaderDesc(2, FACET, 1), tableDesc(TU_HILITE, 2), tableDesc(TU_TEXTURE)}));
  ASSERT_EQ(setup(al.get()), 0);
  EXPECT_EQ(sdShaderID(facetEntry(0)), 2);
  options.facetVars = 1;
  Ref<AttrList> plain(listOf({shaderDesc(3, FACET)}));
  ASSERT_EQ(setup(plain.get()), 0);
  EXPECT_EQ(sdShaderID(facetEntry(0)), 3) << "-S keeps the shader for its averaged values";
}

// The table entry stays at index 1 although no shader links to it any more, so the indices held by
// polygons remain valid.
TEST_F(FacetAttrList, AllFacetsMakesEveryShaderAFlatFacetWithoutTables) {
  options.allFacets = 1;
  Ref<AttrList> al(listOf({shaderDesc(3, 0, 1), tableDesc(TU_TEXTURE), shaderDesc(2, CINTERP)}));
  ASSERT_EQ(setup(al.get()), 0);
  for (int i : {0, 2}) {
    EXPECT_EQ(sdShaderID(facetEntry(i)), 1);
    EXPECT_EQ(sdShaderFlags(facetEntry(i)), FACET);
    EXPECT_EQ(descLink(facetEntry(i)), -1);
  }
  EXPECT_EQ(descType(facetEntry(1)), ATTR_TABLE);
}

// Entry 3 has link 1 - 3 = -2, entry 4 points past the seven entries, and entry 5 links to itself.
// Such a broken chain counts as textured and costs one message per call, hence three lines.
TEST(IsTextured, FollowsTheTableChain) {
  Ref<AttrList> al(listOf({shaderDesc(2, 0, 1), tableDesc(TU_HILITE, 2), tableDesc(TU_TEXTURE),
                           shaderDesc(2, 0, 1 - 3), shaderDesc(2, 0, 9), tableDesc(TU_HILITE, 5),
                           shaderDesc(2, 0, 5)}));
  EXPECT_EQ(isTextured(al.get(), al->entries[0].desc), 1);
  EXPECT_EQ(isTextured(al.get(), al->entries[1].desc), 1);
  AttrDesc* untextured = shaderDesc(2, 0);
  EXPECT_EQ(isTextured(al.get(), untextured), 0);
  // This descriptor was never put in a list, so it is freed by hand.
  freeBytes(untextured);
  testing::internal::CaptureStderr();
  EXPECT_EQ(isTextured(al.get(), al->entries[3].desc), 1);
  EXPECT_EQ(isTextured(al.get(), al->entries[4].desc), 1) << "index past the list";
  EXPECT_EQ(isTextured(al.get(), al->entries[6].desc), 1) << "a chain that loops";
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "isTextured: illegal attribute chain\nisTextured: illegal attribute chain\n"
            "isTextured: illegal attribute chain\n");
}
}  // namespace
