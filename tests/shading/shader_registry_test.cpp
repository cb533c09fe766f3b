/*
 * Checks what a shader number leads to: variable counts, a name, a constructor, a default
 * descriptor and finally a shader object. Expected descriptors are put together byte by byte, so a
 * layout check does not lean on the code it checks. The fixture registers descToShader as the
 * builder for shader descriptors, listOf packs descriptors into an attribute list, and
 * getAttrByIndex builds the object when an entry is asked for. A CapturedMessages object has to
 * exist before the call whose text it collects.
 */
#include <gtest/gtest.h>

#include "shading/shader_base.h"

#include <cstring>
#include <string>

#include "runtime/memory.h"
#include "scene/attr_types.h"
#include "shading/default_sd.h"
#include "shading/light_attr_desc.h"
#include "shading/num_shader_vars.h"
#include "shading/shader_desc.h"
#include "shading/shader_names.h"
#include "shading/shaders.h"
#include "tests/runtime/test_support.h"

namespace {

// Low byte first. Masking after the shift makes negative values work too: -1 becomes ff ff.
std::string le16(int v) { return {char(v & 0xff), char((v >> 8) & 0xff)}; }
std::string le32(uint32_t v) { return le16(int(v & 0xffff)) + le16(int(v >> 16)); }
// Copies the bit pattern, so comparisons of coefficients are exact and not within a tolerance.
std::string f32(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return le32(bits);
}
// The length is the one the descriptor states about itself, so a wrong length field fails the
// comparison. Passing the size keeps zero bytes in the string.
std::string bytesOf(const AttrDesc* d) {
  return std::string(reinterpret_cast<const char*>(descBytes(d)), size_t(descLength(d)));
}

TEST(NumShaderVars, TablesGiveTheCountsPerShader) {
  struct Case { int id; int32_t in, out; };
  const Case cases[] = {{1, 6, 6}, {3, 6, 9}, {4, 6, 7}, {6, 6, 8}, {7, 10, 7}, {101, 6, 6}, {103, 6, 6}};
  for (const auto& c : cases) {
    // -1 is no valid count, so an output that was never written is noticed.
    int32_t in = -1, out = -1;
    EXPECT_EQ(getNumShaderVars(c.id, &in), 0);
    EXPECT_EQ(getNumShaderVars_psh(c.id, &out), 0);
    EXPECT_EQ(in, c.in) << c.id;
    EXPECT_EQ(out, c.out) << c.id;
  }
}

TEST(NumShaderVars, UnknownIdPrintsBothMessages) {
  for (int id : {8, 0, -1}) {
    CapturedMessages log;
    // A failing lookup returns 1 and must leave the caller's value alone, which 77 shows.
    int32_t count = 77;
    EXPECT_EQ(getNumShaderVars(id, &count), 1);
    EXPECT_EQ(getNumShaderVars_psh(id, &count), 1);
    // Both functions print the same two lines, and the second one also calls itself
    // getNumShaderVars.
    const std::string once = "lookUpII: key " + std::to_string(id) + " not found\ngetNumShaderVars: bad shaderID (" +
                             std::to_string(id) + ")\n";
    EXPECT_EQ(log.text(), once + once) << "the end pair is no entry";
    EXPECT_EQ(count, 77);
  }
}

TEST(ShaderNames, NamesAndIdsBothWays) {
  const char* names[] = {"flat", "gouraud", "phong", "metal", "environment", "shadow", "cinterp"};
  for (int id = 1; id <= 7; ++id) {
    EXPECT_STREQ(getShaderNameByID(id), names[id - 1]);
    EXPECT_EQ(getShaderIDByName(names[id - 1]), id);
  }
  EXPECT_EQ(getShaderIDByName("Phong"), 3) << "names compare without case";
}

TEST(ShaderNames, UnknownOnesGetTheirMessage) {
  CapturedMessages log;
  // An unknown ID gives an empty string and not null, so the result can be printed directly.
  EXPECT_STREQ(getShaderNameByID(0), "");
  EXPECT_STREQ(getShaderNameByID(101), "") << "internal kinds have no name";
  // The start of a real name is not accepted as a match.
  EXPECT_EQ(getShaderIDByName("phon"), -1);
  EXPECT_EQ(getShaderIDByName(""), -1) << "the end entry is not a name";
  EXPECT_EQ(log.text(),
            "getShaderNameByID: unknown shader ID (0)\ngetShaderNameByID: unknown shader ID (101)\n"
            "getShaderIDByName: unknown shader name (phon)\ngetShaderIDByName: unknown shader name ()\n");
}

TEST(GetNewShaderMth, UnknownIdGetsTheFlatConstructor) {
  const NewShaderFn ctors[] = {newFlatShader,   newGourShader,   newPhongShader,  newMetalShader,
                               newEnvShader,    newShadowShader, newCInterpShader};
  for (int id = 1; id <= 7; ++id) EXPECT_EQ(getNewShaderMth(id), ctors[id - 1]) << id;
  CapturedMessages log;
  // The caller gets a usable constructor even for an unknown ID; only the message tells the
  // difference.
  EXPECT_EQ(getNewShaderMth(9), newFlatShader);
  EXPECT_EQ(log.text(), "getNewShaderMth: unknown shaderID (9)\n");
}

TEST(GetDefaultSD, BuildsTheThirtyByteDescriptor) {
  AttrDesc* d = getDefaultSD(2);
  // The fields take 2 + 2 + 4 + 2 + 2 + 4 + 12 + 2 = 30 bytes, the same number that is written
  // into the length field. The link of -1 means that no table is attached.
  const std::string want = le16(2) + le16(1) + le32(30) + le16(-1) + std::string{char(2), char(0)} +
                           std::string(4, '\xff') + f32(0.375f) + f32(0.625f) + f32(0.0f) + le16(0);
  EXPECT_EQ(bytesOf(d), want);
  freeBytes(d);
  d = getDefaultSD(3);
  EXPECT_EQ(sdAmbient(d), 0.3f);
  EXPECT_EQ(sdDiffuse(d), 0.4f);
  EXPECT_EQ(sdSpecular(d), 0.3f);
  EXPECT_EQ(sdExponent(d), 32);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(sdColour(d)), 4), std::string(4, '\xff'));
  freeBytes(d);
  // An ID without default coefficients still gets a descriptor, with the coefficients and the
  // exponent at 0.
  d = getDefaultSD(42);
  EXPECT_EQ(sdShaderID(d), 42) << "keeps its own ID";
  EXPECT_EQ(sdAmbient(d), 0.0f);
  EXPECT_EQ(sdDiffuse(d), 0.0f);
  EXPECT_EQ(sdSpecular(d), 0.0f);
  EXPECT_EQ(sdExponent(d), 0);
  freeBytes(d);
}

TEST(NewLightAttrDesc, BuildsTheEighteenByteDescriptor) {
  const uint8_t colour[4] = {10, 20, 30, 255};
  AttrDesc* d = newLightAttrDesc(colour, 0.1, 5);
  // 2 + 2 + 4 + 2 + 4 + 4 bytes make 18. The intensity is passed as a double but stored as a
  // 4-byte float, so the expected bytes are those of 0.1f.
  EXPECT_EQ(bytesOf(d), le16(3) + le16(1) + le32(18) + le16(5) + std::string("\x0a\x14\x1e\xff", 4) + f32(0.1f));
  freeBytes(d);
}

// Table attributes of the test: only their life matters here.
Attribute* buildTable(AttrList*, const AttrDesc* desc) {
  auto* a = newObjectOf<Attribute>();
  a->attrType = descType(desc);
  return a;
}

// Same field order as the default descriptor. link is the index of another entry in the same list,
// or -1 for none; the length is always written as 30.
std::string shaderDesc(int id, int flags, int link) {
  return le16(ATTR_SHADER) + le16(0) + le32(30) + le16(link) + std::string{char(id), char(flags)} +
         std::string("\x11\x22\x33\x44", 4) + f32(0.5f) + f32(0.25f) + f32(0.125f) + le16(7);
}
std::string tableDesc() { return le16(ATTR_TABLE) + le16(0) + le32(12) + le16(-1) + "tt"; }

// An attribute list holding the given descriptors in one buffer.
AttrList* listOf(std::initializer_list<std::string> descs) {
  // The entries point into one buffer that belongs to the list and goes away with it, so nothing
  // may use a descriptor after freeAttrList.
  AttrList* list = newAttrList(int16_t(descs.size()), 0, 0);
  uint32_t total = 0;
  for (const auto& d : descs) total += uint32_t(d.size());
  list->descBuf = static_cast<uint8_t*>(getBytes(total));
  list->descLen = total;
  uint32_t at = 0;
  int i = 0;
  for (const auto& d : descs) {
    std::memcpy(list->descBuf + at, d.data(), d.size());
    // Descriptors lie back to back without padding. With lengths of 12, 30 and 30 they start at 0,
    // 12 and 42.
    list->entries[i++].desc = asDesc(list->descBuf + at);
    at += uint32_t(d.size());
  }
  return list;
}

class DescToShaderTest : public testing::Test {
 protected:
  // The type table has to exist before builders are added to it, and TearDown frees it so that no
  // registration carries over to the next test.
  void SetUp() override {
    initAttrTypes();
    addAttrType(ATTR_TABLE, buildTable, nullptr, nullptr);
    addAttrType(ATTR_SHADER, descToShader, nullptr, nullptr);
  }
  void TearDown() override { freeAttrTypes(); }
};

TEST_F(DescToShaderTest, BuildsTheCommonPartOfEachModel) {
  struct Case { int id; uint16_t mask; bool stuff, point; };
  // The mask has one bit per interpolated variable: 0x7 is 0 to 2, 0x3f is 0 to 5, and 0x2038 is 3
  // to 5 plus 13.
  const Case cases[] = {{1, 0, false, false},    {2, 0x7, true, true},   {3, 0x3f, true, true}, {4, 0x2038, true, true},
                        {5, 0x38, true, true},   {6, 0, false, false},   {7, 0xf, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    AttrList* list = listOf({shaderDesc(c.id, 0x10, -1)});
    auto* s = static_cast<Shader*>(getAttrByIndex(list, nullptr, 0));
    EXPECT_EQ(s->attrType, ATTR_SHADER);
    EXPECT_EQ(s->shaderID, c.id);
    EXPECT_EQ(s->flags, c.id == 5 ? 0x10 | ENV_NO_VIEW : 0x10) << "environment lookups ignore the view";
    EXPECT_EQ(s->varMask, c.mask);
    EXPECT_EQ(s->tableList, nullptr);
    EXPECT_EQ(std::memcmp(s->colour, "\x11\x22\x33\x44", 4), 0);
    EXPECT_EQ(s->stuffSpan != nullptr, c.stuff);
    EXPECT_EQ(s->point != nullptr, c.point);
    EXPECT_EQ(s->init != nullptr, c.id != 6) << "the shadow model has no methods";
    freeAttrList(list);
  }
}

TEST_F(DescToShaderTest, FacetShadersInterpolateNothing) {
  // Models 1 and 6 are left out because their masks are 0 even without FACET.
  for (int id : {2, 3, 4, 5, 7}) {
    AttrList* list = listOf({shaderDesc(id, FACET, -1)});
    EXPECT_EQ(static_cast<Shader*>(getAttrByIndex(list, nullptr, 0))->varMask, 0) << id;
    freeAttrList(list);
  }
}

TEST_F(DescToShaderTest, LinkedTablesAreHeldAndReleased) {
  // Taken before the list is made, so that the final comparison covers the buffer, the shaders and
  // the table together.
  const uint32_t before = byteCnt();
  AttrList* list = listOf({tableDesc(), shaderDesc(3, 0, 0), shaderDesc(6, 0, 0)});
  // Only entry 1 is asked for, but its link to entry 0 makes the table be built as well.
  auto* phong = static_cast<Shader*>(getAttrByIndex(list, nullptr, 1));
  Attribute* table = list->entries[0].attr;
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(phong->tableList, table);
  EXPECT_EQ(table->refCount, 2) << "one for the list, one for the shader";
  // This shader has the same link as the one before it, yet it holds no table. Its other fields,
  // such as the exponent, are still read.
  auto* shadow = static_cast<Shader*>(getAttrByIndex(list, nullptr, 2));
  EXPECT_EQ(shadow->tableList, nullptr) << "the shadow model takes no tables";
  EXPECT_EQ(shadow->expo, 7);
  freeAttrList(list);
  EXPECT_EQ(byteCnt(), before);
}

TEST_F(DescToShaderTest, UnknownIdBuildsAFlatShader) {
  AttrList* list = listOf({shaderDesc(9, 0, -1)});
  CapturedMessages log;
  auto* s = static_cast<Shader*>(getAttrByIndex(list, nullptr, 0));
  EXPECT_EQ(log.text(), "getNewShaderMth: unknown shaderID (9)\n");
  // The object behaves as a flat shader but keeps the ID it was asked for, so the ID alone does
  // not tell which model was built.
  EXPECT_EQ(s->shaderID, 9);
  EXPECT_EQ(s->varMask, 0);
  EXPECT_EQ(s->point, nullptr);
  freeAttrList(list);
}

TEST_F(DescToShaderTest, ShortDescriptorIsRefused) {
  std::string d = shaderDesc(2, 0, -1);
  // Offset 4 is the length field. It is changed together with the real size, so the descriptor is
  // consistent in itself and simply too short.
  d.replace(4, 4, le32(20));
  AttrList* list = listOf({d.substr(0, 20)});
  {
    CapturedMessages log;
    EXPECT_EQ(descToShader(list, list->entries[0].desc), nullptr);
    EXPECT_EQ(log.text(), "descToShader: shader descriptor of 20 bytes (30 expected)\n");
  }
  // Called directly, the builder just returns null. Through getAttrByIndex the same failure ends
  // the program with code 52. That happens in a child process, so the list is still there to be
  // freed, and the capture above is closed first so that the text can reach standard error.
  EXPECT_EXIT(getAttrByIndex(list, nullptr, 0), testing::ExitedWithCode(52), "descToShader");
  freeAttrList(list);
}

// Every model has its methods now; the placeholders a slot starts with
// still report the shader they were called for.
TEST_F(DescToShaderTest, MissingMethodsReportThemselves) {
  AttrList* list = listOf({shaderDesc(3, 0, -1)});
  auto* s = static_cast<Shader*>(getAttrByIndex(list, nullptr, 0));
  CapturedMessages log;
  // The init placeholder reports failure by returning 1.
  EXPECT_EQ(noShaderInit(s, 0, nullptr, 1, nullptr), 1);
  uint8_t colour[4] = {}, filter[4] = {};
  const Fix1616 a[3] = {}, b[3] = {}, c[1] = {};
  // The colour buffer starts as zeros and ends up with the descriptor's colour, so a pixel drawn
  // without a real method still gets a defined value.
  noShaderPoint(s, a, b, c, nullptr, 0, colour, filter);
  EXPECT_EQ(log.text(), "init: no method found for shader (3)\npoint: no method found for shader (3)\n");
  EXPECT_EQ(std::memcmp(colour, "\x11\x22\x33\x44", 4), 0);
  freeAttrList(list);
}

}  // namespace
