/*
 * Tests lists whose entries pair descriptor bytes with an attribute object built from them on
 * demand. Descriptors are made as raw strings and copied into a list, which is then searched by
 * index or through facet array links, duplicated, compressed, or sent through the packet writer
 * and reader. Builders registered by type in a shared registry make the objects, and a global
 * counter shows how often they ran. Several tests compare the allocated byte count before and
 * after, so what they allocate must be released before the last comparison.
 */
#include "scene/attr_list.h"

#include <gtest/gtest.h>

#include "runtime/memory.h"
#include "scene/attr_list_packets.h"
#include "scene/attr_types.h"
#include "scene/packet_context.h"
#include "tests/scene/attr_test_support.h"

namespace {

// Ten header bytes plus the body make 30, 30 and 18 bytes, sizes that the expected totals below
// rely on. The two shaders agree in type, length and link, so only a comparison of their bodies
// tells them apart. The light's link of 2 stays inside the three-entry lists that use it.
const std::string kShaderA = descBytesOf(ATTR_SHADER, -1, std::string(20, 'a'));
const std::string kShaderB = descBytesOf(ATTR_SHADER, -1, std::string(20, 'b'));
const std::string kLight = descBytesOf(ATTR_LIGHT, 2, std::string(8, 'l'));

// Attribute objects built by the test type: a counter of constructions.
struct TestAttr : Attribute {
  // Number of this build since SetUp cleared the counter, starting at 1.
  int serial;
};
struct Builds {
  int count = 0;
};
// Global because the builders have a fixed signature with no room for a test's own data. It
// outlives a test, so SetUp must clear it.
Builds gBuilds;

// Leaves the reference count as newObjectOf set it; the list that asked for the object takes the
// hold.
Attribute* buildTestAttr(AttrList*, const AttrDesc* desc) {
  auto* a = newObjectOf<TestAttr>();
  a->attrType = descType(desc);
  a->serial = ++gBuilds.count;
  return a;
}

// Looks the link up without a facet array, so the link must be a plain index. When two descriptors
// link to each other this re-enters getAttrByIndex for an entry still being built.
Attribute* buildLinked(AttrList* list, const AttrDesc* desc) {
  Attribute* next = getAttrByIndex(list, nullptr, descLink(desc));  // follows the link while building
  (void)next;
  return buildTestAttr(list, desc);
}

// Plays a builder that fails.
Attribute* buildNothing(AttrList*, const AttrDesc*) { return nullptr; }

// The registry counts its users: initAttrTypes adds one and freeAttrTypes takes one away, so the
// fixture is one user for the length of a test. Tests that call either function themselves must
// leave that count as they found it.
class AttrTypesTest : public testing::Test {
 protected:
  void SetUp() override {
    initAttrTypes();
    gBuilds = {};
  }
  void TearDown() override { freeAttrTypes(); }
};

TEST_F(AttrTypesTest, LaterRegistrationWins) {
  addAttrType(ATTR_SHADER, buildNothing, nullptr, nullptr);
  addAttrType(ATTR_SHADER, buildTestAttr, nullptr, nullptr);
  EXPECT_EQ(getAttrTypeDesc(ATTR_SHADER)->descToAttr, buildTestAttr);
}

TEST_F(AttrTypesTest, RunsShareTheRegistryUntilTheLastLetsGo) {
  // Taken while the registry is empty, so the difference later is exactly the registered records.
  const uint32_t before = byteCnt();
  addAttrType(ATTR_SHADER, buildTestAttr, nullptr, nullptr);
  const AttrType* first = getAttrTypeDesc(ATTR_SHADER);
  initAttrTypes();  // a second run set up while the first one works
  addAttrType(ATTR_SHADER, buildTestAttr, nullptr, nullptr);
  EXPECT_EQ(getAttrTypeDesc(ATTR_SHADER), first) << "the same registration changes nothing";
  EXPECT_EQ(byteCnt(), before + sizeof(AttrType));
  freeAttrTypes();
  EXPECT_EQ(getAttrTypeDesc(ATTR_SHADER), first) << "the first run still uses it";
  // This drops the last user and empties the registry. The initAttrTypes after it restores the
  // fixture's user, which TearDown gives back.
  freeAttrTypes();
  initAttrTypes();  // the fixture's user again: an empty registry
  EXPECT_EQ(byteCnt(), before);
  // EXPECT_EXIT runs its statement in a child process, so the exit leaves this test and its memory
  // untouched.
  EXPECT_EXIT(getAttrTypeDesc(ATTR_SHADER), testing::ExitedWithCode(52), "not supported");
}

TEST_F(AttrTypesTest, UnregisteredTypeEndsTheProgram) {
  // Another type is registered first, so the search has to pass over a record that does not match.
  addAttrType(ATTR_TABLE, buildTestAttr, nullptr, nullptr);
  EXPECT_EXIT(getAttrTypeDesc(ATTR_SHADER), testing::ExitedWithCode(52),
              "getAttrType: Attribute type \\(2\\) not supported!");
}

TEST_F(AttrTypesTest, DescToAttrReportsMissingDescriptorAndMethod) {
  // A type registered without a builder is still a known type. The lookup therefore succeeds, and
  // descToAttr reports the missing method and returns null where an unknown type would end the
  // program.
  addAttrType(ATTR_TABLE, nullptr, nullptr, nullptr);
  AttrList* list = listOf({descBytesOf(ATTR_TABLE, -1, "t")});
  CapturedMessages log;
  EXPECT_EQ(descToAttr(list, nullptr), nullptr);
  EXPECT_EQ(descToAttr(list, list->entries[0].desc), nullptr);
  EXPECT_EQ(log.text(), "descToAttr: NULL attribute descriptor\ndescToAttr: no method found for type (4)\n");
  freeAttrList(list);
}

TEST(NewAttrList, RejectsNegativeCountAndStartsEmpty) {
  {
    CapturedMessages log;
    EXPECT_EQ(newAttrList(-1, 0, 0), nullptr);
    EXPECT_EQ(log.text(), "newAttrList: numAttrs < 0\n");
  }
  AttrList* list = newAttrList(2, 5, 6);
  EXPECT_EQ(list->entries[1].desc, nullptr);
  EXPECT_EQ(list->entries[1].attr, nullptr);
  EXPECT_EQ(lenDescBuf(list), 20u) << "10 for each missing descriptor";
  freeAttrList(list);
}

TEST(GetEntryByIndex, RejectsIndicesOutsideTheList) {
  AttrList* list = newAttrList(2, 0, 0);
  EXPECT_EQ(getEntryByIndex(list, 1), &list->entries[1]);
  // Even -2, which getDescByIndex would take as a facet link, is refused: this function knows
  // plain indices only. A fresh log in each pass keeps the messages apart.
  for (int i : {-1, 2, -2}) {
    CapturedMessages log;
    EXPECT_EQ(getEntryByIndex(list, i), nullptr);
    EXPECT_EQ(log.text(), "getEntryByIndex: invalid attribute index (" + std::to_string(i) + ")\n");
  }
  freeAttrList(list);
}

// Facet entries whose first field is the given attribute index.
HomArray* facetLinks(std::initializer_list<int16_t> links) {
  // A link to entry k is written as -(k + 2), which leaves -1 free to mean no index. Entry 0 is
  // thus -2 and entry 3 is -5.
  HomArray* fa = newHomArray(static_cast<int16_t>(links.size()), kFacetColorEntryBytes, 1, 0);
  int k = 0;
  for (int16_t l : links) le::storeI16(HAEntryPtr(fa, k++), facet_at::attrIndex, l);
  return fa;
}

TEST(GetDescByIndex, FollowsFacetArrayLinks) {
  AttrList* list = listOf({kShaderA, kShaderB, kLight});
  // Index -4 names entry 2, which holds -3; that names entry 1, which holds -2; that names entry
  // 0, which holds the plain index 1.
  HomArray* fa = facetLinks({1, -2, -3, 2});
  struct Case { int index; int want; const char* why; };
  const Case cases[] = {
      {0, 0, "plain index"},
      {-2, 1, "-2 is facet entry 0"},
      {-3, 1, "-3 is entry 1, which holds -2 again"},
      {-4, 1, "two links deep"},
      {-5, 2, "entry 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(getDescByIndex(list, fa, c.index), list->entries[c.want].desc);
  }
  freeHomArray(fa);
  freeAttrList(list);
}

// A missing facet array is reported and gives null, unlike the corrupt indices in the next test,
// which end the program.
TEST(GetDescByIndex, FacetLinkWithoutFacetArrayIsNull) {
  AttrList* list = listOf({kShaderA});
  CapturedMessages log;
  EXPECT_EQ(getDescByIndex(list, nullptr, -2), nullptr);
  EXPECT_EQ(getAttrByIndex(list, nullptr, -3), nullptr);
  EXPECT_EQ(log.text(), "getDescByIndex: bad facetArray link\ngetAttrByIndex: bad facetArray link\n");
  freeAttrList(list);
}

TEST(GetDescByIndexDeathTest, CorruptIndicesEndTheProgram) {
  // The second entry is inside the list but has no descriptor, so index 1 passes the range check
  // and fails on the descriptor.
  AttrList* list = listOf({kShaderA, ""});
  // Entry 0 links to itself, entry 1 holds an index past the two attributes, and entry 2 holds -1,
  // which is neither an index nor a link. With three entries the lowest valid link is -4, so -9,
  // naming entry 7, is out of range.
  HomArray* fa = facetLinks({-2, 5, -1});
  EXPECT_EXIT(getDescByIndex(list, nullptr, -1), testing::ExitedWithCode(52),
              "getEntryByIndex: invalid attribute index \\(-1\\)");
  EXPECT_EXIT(getDescByIndex(list, nullptr, 2), testing::ExitedWithCode(52), "invalid attribute index \\(2\\)");
  EXPECT_EXIT(getDescByIndex(list, nullptr, 1), testing::ExitedWithCode(52),
              "getDescByIndex: descriptor '1' is NULL!");
  EXPECT_EXIT(getAttrByIndex(list, nullptr, 1), testing::ExitedWithCode(52),
              "getAttrByIndex: descriptor '1' is NULL!");
  EXPECT_EXIT(getDescByIndex(list, fa, -3), testing::ExitedWithCode(52), "invalid attribute index \\(5\\)");
  EXPECT_EXIT(getDescByIndex(list, fa, -4), testing::ExitedWithCode(52), "invalid attribute index \\(-1\\)");
  EXPECT_EXIT(getDescByIndex(list, fa, -2), testing::ExitedWithCode(52),
              "getDescByIndex: facetArray links form a loop at entry 0");
  EXPECT_EXIT(getDescByIndex(list, fa, -9), testing::ExitedWithCode(52),
              "getDescByIndex: facetArray link \\(-9\\) out of range");
  freeHomArray(fa);
  freeAttrList(list);
}

TEST_F(AttrTypesTest, AttributesAreBuiltOnceAndLiveWithTheList) {
  addAttrType(ATTR_SHADER, buildTestAttr, nullptr, nullptr);
  // Measured after the registration, whose record stays allocated until TearDown.
  const uint32_t before = byteCnt();
  AttrList* list = listOf({kShaderA, kShaderB});
  HomArray* fa = facetLinks({1});
  Attribute* a = getAttrByIndex(list, fa, 1);
  EXPECT_EQ(getAttrByIndex(list, fa, -2), a) << "the same entry through the facet array";
  EXPECT_EQ(getAttrByIndex(list, nullptr, 1), a);
  // Must be checked before the lookup of entry 0 below, which builds a second object.
  EXPECT_EQ(gBuilds.count, 1);
  EXPECT_EQ(a->refCount, 1) << "held by the list";
  EXPECT_NE(getAttrByIndex(list, nullptr, 0), a);
  freeHomArray(fa);
  freeAttrList(list);
  EXPECT_EQ(byteCnt(), before) << "the attributes went with the list";
}

TEST_F(AttrTypesTest, FailedOrLoopingConstructionEndsTheProgram) {
  addAttrType(ATTR_TABLE, buildNothing, nullptr, nullptr);
  addAttrType(ATTR_SHADER, buildLinked, nullptr, nullptr);
  // Entries 1 and 2 link to each other. Building 1 asks for 2, building 2 asks for 1 again, and
  // the lookup has to notice that 1 is unfinished or the calls would never end.
  AttrList* list = listOf({descBytesOf(ATTR_TABLE, -1, ""), descBytesOf(ATTR_SHADER, 2, ""),
                           descBytesOf(ATTR_SHADER, 1, "")});
  EXPECT_EXIT(getAttrByIndex(list, nullptr, 0), testing::ExitedWithCode(52), "");
  EXPECT_EXIT(getAttrByIndex(list, nullptr, 1), testing::ExitedWithCode(52),
              "getAttrByIndex: attribute links form a loop");
  freeAttrList(list);
}

TEST(DupAttrList, CopiesPresentDescriptorsIntoOneBuffer) {
  AttrList* list = listOf({kShaderA, "", kLight}, 7, 8);
  AttrList* copy = dupAttrList(list);
  EXPECT_EQ(copy->numAttrs, 3);
  EXPECT_EQ(copy->spare1, 7);
  EXPECT_EQ(copy->spare2, 8);
  // 30 + 18 = 48 bytes; the missing descriptor adds nothing to the copy.
  EXPECT_EQ(copy->descLen, kShaderA.size() + kLight.size());
  EXPECT_EQ(copy->entries[1].desc, nullptr) << "missing stays missing";
  EXPECT_EQ(descBytes(copy->entries[0].desc), copy->descBuf);
  // The source descriptors carry ATTR_OWNED because each is its own allocation. The copies must
  // not, since freeing one would free memory inside the buffer.
  EXPECT_EQ(descFlags(copy->entries[0].desc), 0) << "lives in the shared buffer";
  EXPECT_EQ(bytesOf(copy->entries[2].desc), kLight);
  EXPECT_NE(copy->entries[2].desc, list->entries[2].desc);
  freeAttrList(list);
  freeAttrList(copy);
}

TEST(CompressAL, MergesEqualDescriptors) {
  AttrList* list = listOf({kShaderA, kShaderA, kShaderA});
  // The fill value is not a possible result, so a slot that compressAL skipped can be told from
  // one it wrote.
  int16_t remap[3] = {-9, -9, -9};
  AttrList* out = compressAL(list, nullptr, remap);
  // Merging produces a new list and leaves the old one to the caller, so both are freed here.
  ASSERT_NE(out, list);
  EXPECT_EQ(out->numAttrs, 1);
  EXPECT_EQ(out->descLen, kShaderA.size());
  EXPECT_EQ(descFlags(out->entries[0].desc), 0);
  EXPECT_EQ(remap[0], 0);
  EXPECT_EQ(remap[1], 0);
  EXPECT_EQ(remap[2], 0);
  freeAttrList(out);
  freeAttrList(list);
}

TEST(CompressAL, ReturnsTheListWhenAllDiffer) {
  AttrList* list = listOf({kShaderA, kShaderB, kLight});
  int16_t remap[3] = {-9, -9, -9};
  // With nothing to merge the argument itself comes back. Callers must compare the pointers before
  // freeing, or they free one list twice.
  EXPECT_EQ(compressAL(list, nullptr, remap), list);
  EXPECT_EQ(remap[0], 0);
  EXPECT_EQ(remap[1], 1);
  EXPECT_EQ(remap[2], 2);
  freeAttrList(list);
}

TEST(CompressAL, DropsUnselectedAndRenumbersLinks) {
  const std::string table = descBytesOf(ATTR_TABLE, -1, "tex");
  AttrList* list = listOf({descBytesOf(ATTR_SHADER, 3, "s"), descBytesOf(ATTR_TABLE, -1, "unused"),
                           descBytesOf(ATTR_SHADER, 3, "s"), table});
  // Nonzero keeps an entry and 0 drops it. The array is also output: entries 0 and 2 are equal, so
  // 2 is merged into 0 and its mark becomes 2.
  uint8_t select[4] = {1, 0, 1, 1};
  int16_t remap[4] = {-9, -9, -9, -9};
  AttrList* out = compressAL(list, select, remap);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->numAttrs, 2);
  EXPECT_EQ(remap[0], 0);
  EXPECT_EQ(remap[1], -9) << "dropped: not written";
  EXPECT_EQ(remap[2], 0);
  EXPECT_EQ(remap[3], 1);
  EXPECT_EQ(select[2], 2) << "merged";
  // Old entry 3 is now entry 1, so the link of 3 has to become 1.
  EXPECT_EQ(descLink(out->entries[0].desc), 1);
  EXPECT_EQ(bytesOf(out->entries[1].desc), table);
  freeAttrList(out);
  freeAttrList(list);
}

TEST(CompressAL, RefusesWhatItCannotRenumber) {
  // The rows are a link to an entry that is not selected, a link past the end of the list, and a
  // selected entry without a descriptor.
  struct Case { std::initializer_list<std::string> descs; std::initializer_list<uint8_t> select; const char* message; };
  const std::string shaderTo1 = descBytesOf(ATTR_SHADER, 1, "s");
  const std::string shaderTo9 = descBytesOf(ATTR_SHADER, 9, "s");
  const Case cases[] = {
      {{shaderTo1, kShaderA}, {1, 0}, "compressAL: attribute 0 links to a missing attribute (1)\n"},
      {{shaderTo9, kShaderA, kShaderA}, {1, 1, 1}, "compressAL: attribute 0 links to a missing attribute (9)\n"},
      {{kShaderA, ""}, {1, 1}, "compressAL: attribute 1 has no descriptor\n"},
  };
  for (const auto& c : cases) {
    const uint32_t before = byteCnt();
    AttrList* list = listOf(c.descs);
    // Copied into a vector because compressAL writes to the selection.
    std::vector<uint8_t> select(c.select);
    std::vector<int16_t> remap(select.size());
    CapturedMessages log;
    EXPECT_EQ(compressAL(list, select.data(), remap.data()), nullptr);
    EXPECT_EQ(log.text(), c.message);
    freeAttrList(list);
    // The vectors and the log are still alive here, so byteCnt counts only the runtime's own
    // allocations. A refused call must release whatever it had begun.
    EXPECT_EQ(byteCnt(), before);
  }
  CapturedMessages log;
  EXPECT_EQ(compressAL(nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(log.text(), "compressAL: NULL AttrList!\n");
}

// 58-byte header of a list, field by field.
std::string alHeader(int spare1, int spare2, int numAttrs, int64_t descLen) {
  // 8 + 3 * 2 + 4 + 4 + 4 + 32 = 58. The descriptor length covers only the bytes that follow the
  // header.
  return zeros(8) + le16(spare1) + le16(spare2) + le16(numAttrs) + zeros(4) + le32(descLen) + zeros(4) + zeros(32);
}

TEST(AttrListPacket, BodyHasTheFieldsAtTheirOffsets) {
  AttrList* list = listOf({kShaderA, "", kLight}, 0x1234, 0xfedc);
  // A missing descriptor is written as a bare header of type 1, length 10 and link -1, so the
  // entry keeps its place in the packet.
  const std::string nullDesc = le16(1) + le16(0) + le32(10) + le16(-1);
  EXPECT_EQ(written([&](Stream* s) { return putAttrListPac(s, list, 9); }),
            packetBytes(9, 0, 9,
                        alHeader(0x1234, 0xfedc, 3, 58) + le16(2) + le16(1) + kShaderA.substr(4) + nullDesc +
                            le16(3) + le16(1) + kLight.substr(4)));
  // listOf does not fill this in, so the total comes from writing: 30 + 10 + 18.
  EXPECT_EQ(list->descLen, 58u);
  freeAttrList(list);
}

TEST(AttrListPacket, RoundTripKeepsEveryField) {
  PacketContext ctx;
  const uint32_t before = byteCnt();
  AttrList* list = listOf({kShaderA, "", kLight}, 0x1234, 0xfedc);
  const std::string packet = written([&](Stream* s) { return putAttrListPac(s, list, 0); });
  initGetAL(&ctx, nullptr);
  ASSERT_EQ(runPacket(getALPac, packet, &ctx), 0);
  const AttrList* back = getCurrAL(&ctx);
  EXPECT_EQ(back->spare1, 0x1234);
  EXPECT_EQ(back->spare2, 0xfedc);
  EXPECT_EQ(back->numAttrs, 3);
  EXPECT_EQ(back->descLen, 58u);
  // The packet holds the owned bit and the constant does not, so equality needs the reader to
  // clear it.
  EXPECT_EQ(bytesOf(back->entries[0].desc), kShaderA) << "owned bit cleared";
  EXPECT_EQ(back->entries[1].desc, nullptr) << "the null descriptor reads back as none";
  EXPECT_EQ(bytesOf(back->entries[2].desc), kLight);
  freeGetAL(&ctx);
  freeAttrList(list);
  EXPECT_EQ(byteCnt(), before);
}

TEST(AttrListPacket, EmptyListHasNoDescriptors) {
  PacketContext ctx;
  AttrList* list = newAttrList(0, 0, 0);
  const std::string packet = written([&](Stream* s) { return putAttrListPac(s, list, 0); });
  // With no entries the body is the header alone, and the reader must accept that.
  EXPECT_EQ(packet, packetBytes(9, 0, 0, alHeader(0, 0, 0, 0)));
  freeAttrList(list);
  initGetAL(&ctx, nullptr);
  ASSERT_EQ(runPacket(getALPac, packet, &ctx), 0);
  EXPECT_EQ(getCurrAL(&ctx)->numAttrs, 0);
  freeGetAL(&ctx);
}

TEST(AttrListPacket, DamagedBodiesFailWithTheirMessage) {
  PacketContext ctx;
  struct Case { std::string body; const char* message; const char* why; };
  const std::string shortDesc = le16(2) + le16(0) + le32(6) + le16(-1);
  // Sizes behind the messages: the header is 58 bytes and the shader 30. Two bytes too many make
  // 58 + 30 + 2 = 90 against 88, and a stated length of 40 leaves 10 bytes that no descriptor
  // claims.
  const Case cases[] = {
      {alHeader(0, 0, -1, 0), "newAttrList: numAttrs < 0\n", "negative count"},
      {alHeader(0, 0, 1, 10) + shortDesc, "getAttrList: descriptor 0 is shorter than its header (6 bytes)\n",
       "descriptor under 10 bytes"},
      {alHeader(0, 0, 1, 10) + le16(2) + le16(0) + le32(30) + le16(-1),
       "getAttrList: descriptor 0 (30 bytes) runs past the 10 bytes of descriptors\n", "too long"},
      {alHeader(0, 0, 2, 30) + kShaderA, "getAttrList: descriptor 1 starts at 30, past the 30 bytes of descriptors\n",
       "too few bytes for the count"},
      {alHeader(0, 0, 1, 40) + kShaderA + zeros(10), "getAttrList: descriptors take 30 of 40 bytes\n",
       "bytes left over"},
      {alHeader(0, 0, 0, 10) + zeros(10), "getAttrList: descriptors take 0 of 10 bytes\n", "no entries for the bytes"},
      {alHeader(0, 0, 1, 30) + kShaderA + zeros(2), "getAttrList: packet body of 90 bytes, the list needs 88\n",
       "packet length"},
      {zeros(20), "getAttrList: packet body of 20 bytes is shorter than the header\n", "short header"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const uint32_t before = byteCnt();
    initGetAL(&ctx, nullptr);
    CapturedMessages log;
    EXPECT_EQ(runPacket(getALPac, packetBytes(9, 0, 0, c.body), &ctx), 1);
    EXPECT_EQ(log.text(), c.message);
    // A failed packet leaves no current list and, as the next check shows, no half-read one in
    // memory.
    EXPECT_EQ(getCurrAL(&ctx), nullptr);
    EXPECT_EQ(byteCnt(), before);
  }
}

int countCalls(AttrList*, Stream*, const PacketHeader*, PacketContext* ctx) {
  // The argument is the pointer handed to runPacket, here the address of the test's counter.
  ++*static_cast<int*>(ctx->argument);
  return 0;
}

TEST(AttrListReader, ReplacesTheCurrentListAndCallsTheAction) {
  PacketContext ctx;
  const uint32_t before = byteCnt();
  int calls = 0;
  initGetAL(&ctx, countCalls);
  ASSERT_EQ(runPacket(getALPac, packetBytes(9, 0, 0, alHeader(1, 0, 1, 30) + kShaderA), &ctx, &calls), 0);
  // The second list is empty and has another spare1, so the check below can tell which list is
  // current.
  ASSERT_EQ(runPacket(getALPac, packetBytes(9, 0, 0, alHeader(2, 0, 0, 0)), &ctx, &calls), 0);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(getCurrAL(&ctx)->spare1, 2);
  // Only the context holds the list, and the byte count at the end shows that the replaced one was
  // freed.
  EXPECT_EQ(getCurrAL(&ctx)->refCount, 1);
  freeGetAL(&ctx);
  EXPECT_EQ(byteCnt(), before);
}

TEST(AttrListWriter, WritesASharedListOnceUnlessPutAll) {
  PacketContext ctx;
  AttrList* a = listOf({kShaderA});
  // The test's own hold keeps the list alive across both writers' calls.
  Ref<AttrList> hold(a);
  initPutAL(&ctx);
  // The single bar evaluates both calls even if the first fails, and a nonzero result from either
  // survives.
  const std::string once = written([&](Stream* s) { return putALPac(&ctx, s, a, 0) | putALPac(&ctx, s, a, 0); });
  EXPECT_EQ(once.size(), 8u + 58u + kShaderA.size());
  putAllAL(&ctx);
  const std::string twice = written([&](Stream* s) { return putALPac(&ctx, s, a, 0) | putALPac(&ctx, s, a, 0); });
  EXPECT_EQ(twice, once + once);
  freePutAL(&ctx);
  // Back to the test's hold alone: any reference the writer took is given up by freePutAL.
  EXPECT_EQ(a->refCount, 1);
}

}  // namespace
