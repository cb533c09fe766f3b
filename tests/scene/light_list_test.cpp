/*
 * Checks light lists from their byte layout up to whole packet streams. The entries of a light
 * list index into an attribute list and a vertex list, which it shares by reference count. A
 * packet carries only the head and the entries, so the reader binds them to the lists current in
 * the packet context; attribute and vertex packets therefore have to come before the light packet.
 * Compression swaps the bound attribute list and renumbers the indices in the entries. The fixture
 * compares the allocated bytes before and after a test, so a missed release shows as a failure.
 */
#include "scene/light_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/memory.h"
#include "scene/attr_list_packets.h"
#include "scene/light_list_packets.h"
#include "scene/packet_context.h"
#include "scene/vert_list_packets.h"
#include "tests/scene/light_test_support.h"

namespace {

// Every test must give back what it took.
class LightListTest : public testing::Test {
 protected:
  // The comparison in TearDown runs after the locals of the test body are gone, so a Ref in a test
  // may release its list by itself.
  void SetUp() override { before_ = byteCnt(); }
  void TearDown() override { EXPECT_EQ(byteCnt(), before_) << "every list and buffer is freed"; }
  uint32_t before_ = 0;
};

// The bytes run from 0xa0 to 0xbf without a repeat, so a shifted or swapped copy would not compare
// equal.
std::string restBytes() {
  std::string r;
  for (int i = 0; i < 32; ++i) r += static_cast<char>(0xa0 + i);
  return r;
}

void expectEntry(const LightEntry& e, const LightEntry& want) {
  EXPECT_EQ(e.lightNum, want.lightNum);
  EXPECT_EQ(e.lightType, want.lightType);
  EXPECT_EQ(e.lightFlags, want.lightFlags);
  EXPECT_EQ(e.attrIndex, want.attrIndex);
  EXPECT_EQ(e.numVerts, want.numVerts);
  EXPECT_EQ(e.firstVert, want.firstVert);
}

using LightListRecord = LightListTest;

TEST_F(LightListRecord, ReadsTheHeadAndEntriesAtTheirOffsets) {
  // The filler 0x55 stands where the head has pointers, and the lists must come out null all the
  // same. The second entry has -1 next to 0xffff to tell the signed fields from the unsigned
  // flags.
  const std::string body = llHeadOf(-3, 0x1234, 2, restBytes(), '\x55') + entryOf(7, 1, 2, 3, 1, 4) +
                           entryOf(-1, 2, 0xffff, -2, 5, 6);
  ReadStream src(body);
  LightList* ll = getLightList(src.get());
  ASSERT_NE(ll, nullptr);
  // A head of 58 bytes and two entries of 12 make 82; the reader must not take more from the
  // stream.
  EXPECT_EQ(src.consumed(), 58u + 24u);
  EXPECT_EQ(ll->refCount, 0);
  EXPECT_EQ(ll->llSpare1, -3);
  EXPECT_EQ(ll->llSpare2, 0x1234);
  EXPECT_EQ(ll->numLights, 2);
  EXPECT_EQ(ll->attrList, nullptr) << "pointers in the file are ignored";
  EXPECT_EQ(ll->vertList, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ll->llRest), 32), restBytes());
  expectEntry(ll->lights[0], {7, 1, 2, 3, 1, 4});
  expectEntry(ll->lights[1], {-1, 2, 0xffff, -2, 5, 6});
  freeLightList(ll);
}

TEST_F(LightListRecord, WritesZerosWhereTheHeadHoldsPointers) {
  const std::string entries = entryOf(7, 1, 2, 3, 1, 4) + entryOf(8, 1, 0, 0, 1, 0);
  ReadStream src(llHeadOf(5, 6, 2, restBytes(), '\x55') + entries);
  LightList* ll = getLightList(src.get());
  ASSERT_NE(ll, nullptr);
  // The expected head is built without the filler, so the pointer bytes of the input must not show
  // up in the output.
  EXPECT_EQ(written([&](Stream* s) { return putLightList(s, ll); }), llHeadOf(5, 6, 2, restBytes()) + entries);
  EXPECT_EQ(written([&](Stream* s) { return putLightListPac(s, ll, 3, -4); }),
            packetBytes(7, 3, -4, llHeadOf(5, 6, 2, restBytes()) + entries));
  freeLightList(ll);
}

TEST_F(LightListRecord, PacketRoundTripKeepsEveryField) {
  LightList* ll = newLightList(3, 11, -12);
  for (int i = 0; i < 32; ++i) ll->llRest[i] = static_cast<uint8_t>(3 * i + 1);
  ll->lights[0] = {0, 1, 0, 2, 1, 0};
  ll->lights[1] = {1, 1, 1, 0, 1, 1};
  // Both ends of the 16-bit range and flags with the top bit set, values that a wrong width or
  // sign would change.
  ll->lights[2] = {-5, 3, 0x8002, 32767, -1, -32768};
  const std::string bytes = written([&](Stream* s) { return putLightListPac(s, ll, 1, 9); });
  ReadStream src(bytes);
  PacketHeader h;
  ASSERT_EQ(getPacketHeader(src.get(), &h), 0);
  EXPECT_EQ(h.tag.major, PAC_LIGHTLIST);
  EXPECT_EQ(h.tag.minor, 1);
  EXPECT_EQ(h.tag.value, 9);
  // numBytes counts the body alone, 58 + 36 = 94, without the 8 bytes of the packet header.
  EXPECT_EQ(h.numBytes, 58u + 3 * 12u);
  LightList* back = getLightList(src.get());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->llSpare1, 11);
  EXPECT_EQ(back->llSpare2, -12);
  ASSERT_EQ(back->numLights, 3);
  EXPECT_EQ(std::memcmp(back->llRest, ll->llRest, 32), 0);
  for (int i = 0; i < 3; ++i) expectEntry(back->lights[i], ll->lights[i]);
  freeLightList(back);
  freeLightList(ll);
}

TEST_F(LightListRecord, EmptyListIsJustTheHead) {
  LightList* ll = newLightList(0, 0, 0);
  EXPECT_EQ(ll->lights, nullptr);
  const std::string bytes = written([&](Stream* s) { return putLightListPac(s, ll, 0, 0); });
  EXPECT_EQ(bytes, packetBytes(7, 0, 0, llHeadOf(0, 0, 0, zeros(32))));
  freeLightList(ll);
}

TEST_F(LightListRecord, NegativeCountIsRefused) {
  CapturedMessages log;
  EXPECT_EQ(newLightList(-1, 0, 0), nullptr);
  EXPECT_EQ(log.text(), "newLightList: illegal numLights (-1)\n");
}

struct DamagedCase {
  std::string packet;
  const char* message;
  const char* why;
};

TEST_F(LightListRecord, DamagedPacketsFailWithAMessage) {
  PacketContext ctx;
  const std::string e = entryOf(0, 1, 0, 0, 1, 0);
  // With a head of 58 and entries of 12 bytes, two lights need 82 and one needs 70, so the middle
  // cases are off by one entry in either direction. The count of -2 is refused when the list is
  // made, before sizes are compared.
  const DamagedCase cases[] = {
      {packetBytes(7, 0, 0, zeros(40)), "getLightList: packet body of 40 bytes is shorter than the head\n",
       "body shorter than the head"},
      {packetBytes(7, 0, 0, llHeadOf(0, 0, 2, zeros(32)) + e),
       "getLightList: packet body of 70 bytes, the list needs 82\n", "count larger than the body"},
      {packetBytes(7, 0, 0, llHeadOf(0, 0, 1, zeros(32)) + e + e),
       "getLightList: packet body of 82 bytes, the list needs 70\n", "count smaller than the body"},
      {packetBytes(7, 0, 0, llHeadOf(0, 0, -2, zeros(32))), "newLightList: illegal numLights (-2)\n",
       "negative count"},
  };
  // One reader serves the whole loop, so a failed packet must leave it fit for the next. No
  // attribute or vertex reader is started, since these packets fail before the lists would be
  // bound.
  initGetLL(&ctx, nullptr, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    CapturedMessages log;
    EXPECT_EQ(runPacket(getLLPac, c.packet, &ctx), 1);
    EXPECT_EQ(log.text(), c.message);
  }
  freeGetLL(&ctx);
}

TEST_F(LightListRecord, TruncatedStreamYieldsNullWithAMessage) {
  const std::string whole = llHeadOf(0, 0, 2, zeros(32)) + entryOf(0, 1, 0, 0, 1, 0) + entryOf(1, 1, 0, 0, 1, 0);
  // The whole is 58 + 2 * 12 = 82 bytes. Cuts at 58 and 70 fall between records and are reported
  // with the number of entries read; cuts inside the head or an entry, such as 75 = 70 + 5, count
  // as a premature EOF.
  const struct {
    size_t cut;
    const char* message;
  } cases[] = {
      {10, "premature EOF"},
      {57, "premature EOF"},
      {58, "getLightList: stream ends after 0 of 2 light entries\n"},
      {70, "getLightList: stream ends after 1 of 2 light entries\n"},
      {75, "premature EOF"},
      {whole.size() - 1, "premature EOF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cut);
    CapturedMessages log;
    ReadStream src(whole.substr(0, c.cut));
    EXPECT_EQ(getLightList(src.get()), nullptr);
    EXPECT_NE(log.text().find(c.message), std::string::npos) << log.text();
  }
}

TEST_F(LightListRecord, BindingTakesReferencesAndDropsTheOldOnes) {
  // Each Ref holds one reference, so the counts below are 1 plus what the light list holds, and
  // the lists stay readable after it lets go of them.
  Ref<AttrList> al1(newAttrList(0, 0, 0));
  Ref<AttrList> al2(newAttrList(0, 0, 0));
  Ref<VertList> vl(lightVertsOf({}));
  LightList* ll = newLightList(0, 0, 0);
  {
    CapturedMessages log;
    EXPECT_EQ(bindListsToLL(ll, nullptr, vl.get()), 1);
    EXPECT_EQ(bindListsToLL(ll, al1.get(), nullptr), 1);
    EXPECT_EQ(log.text(), "bindListsToLL: NULL attribute list\nbindListsToLL: NULL vertex list\n");
  }
  EXPECT_EQ(al1->refCount, 1) << "a failed bind takes nothing";
  ASSERT_EQ(bindListsToLL(ll, al1.get(), vl.get()), 0);
  EXPECT_EQ(al1->refCount, 2);
  EXPECT_EQ(vl->refCount, 2);
  ASSERT_EQ(bindListsToLL(ll, al2.get(), vl.get()), 0);
  EXPECT_EQ(al1->refCount, 1) << "the list no longer holds the first attribute list";
  EXPECT_EQ(al2->refCount, 2);
  EXPECT_EQ(vl->refCount, 2) << "rebinding the same vertex list keeps one reference";
  EXPECT_EQ(ll->attrList, al2.get());
  freeLightList(ll);
  EXPECT_EQ(al2->refCount, 1);
  EXPECT_EQ(vl->refCount, 1);
}

using MakeLightList = LightListTest;

TEST_F(MakeLightList, DefaultListIsOneWhiteInfiniteLight) {
  LightList* ll = getDefaultLightList();
  ASSERT_NE(ll, nullptr);
  ASSERT_EQ(ll->numLights, 1);
  expectEntry(ll->lights[0], {0, LT_POINT, 0, 0, 1, 0});
  ASSERT_EQ(ll->attrList->numAttrs, 1);
  // The third byte is 1 in a descriptor the list owns. lightDescOf builds the form found in a
  // file, hence the replacement.
  EXPECT_EQ(bytesOf(ll->attrList->entries[0].desc), lightDescOf(255, 255, 255, 0, -1).replace(2, 1, "\x01"))
      << "type 3, flags 1, length 18, no table, white, strength 1.0";
  ASSERT_EQ(ll->vertList->numVerts, 1);
  ASSERT_EQ(ll->vertList->varType, VL_FLOAT);
  // The slots interleave two triples: 0, 1 and 4 hold the first, 2, 3 and 5 the second. Here they
  // are (0, 0, 0) and (1, 1, -1).
  const float want[6] = {0.0f, 0.0f, 1.0f, 1.0f, 0.0f, -1.0f};
  for (int f = 0; f < 6; ++f) EXPECT_EQ(vertFloat(ll->vertList, 0, f), want[f]) << "slot " << f;
  freeLightList(ll);
}

TEST_F(MakeLightList, SpotTablesFollowTheLightDescriptors) {
  // Only the middle light names a table, so the list gets three descriptors and one table. That
  // table has index 3, the first after the lights, and the middle descriptor links to it.
  const LightSpec specs[3] = {
      {0, 0, {0, 0, 0}, {1, 2, 3}, {10, 20, 30, 0}, nullptr, 0},
      {1, 2, {4, 5, 6}, {0, 0, -1}, {40, 50, 60, 0}, "spot.tbl", 6},
      {2, 1, {7, 8, 9}, {0, 0, 0}, {70, 80, 90, 0}, nullptr, 0},
  };
  LightList* ll = makeLightList(3, specs);
  ASSERT_NE(ll, nullptr);
  EXPECT_EQ(ll->attrList->refCount, 1) << "only the light list holds its lists";
  EXPECT_EQ(ll->vertList->refCount, 1);
  ASSERT_EQ(ll->attrList->numAttrs, 4);
  const auto owned = [](std::string d) { return d.replace(2, 1, "\x01"); };
  EXPECT_EQ(bytesOf(ll->attrList->entries[0].desc), owned(lightDescOf(10, 20, 30, 0, -1)));
  EXPECT_EQ(bytesOf(ll->attrList->entries[1].desc), owned(lightDescOf(40, 50, 60, 0, 3)));
  EXPECT_EQ(bytesOf(ll->attrList->entries[2].desc), owned(lightDescOf(70, 80, 90, 0, -1)));
  // 38 + 9 name bytes, padded to 48.
  const std::string table = le16(ATTR_TABLE) + le16(1) + le32(48) + le16(-1) + le16(6) + le16(0) + zeros(24) +
                            std::string("spot.tbl\0\0", 10);
  EXPECT_EQ(bytesOf(ll->attrList->entries[3].desc), table);
  // Light i uses descriptor i and the single vertex i; its flags come from the second field of the
  // spec.
  expectEntry(ll->lights[0], {0, 1, 0, 0, 1, 0});
  expectEntry(ll->lights[1], {1, 1, 2, 1, 1, 1});
  expectEntry(ll->lights[2], {2, 1, 1, 2, 1, 2});
  // From (4, 5, 6) and (0, 0, -1) in the spec, interleaved as in the default list.
  const float v1[6] = {4, 5, 0, 0, 6, -1};
  for (int f = 0; f < 6; ++f) EXPECT_EQ(vertFloat(ll->vertList, 1, f), v1[f]) << "slot " << f;
  freeLightList(ll);
}

TEST_F(MakeLightList, NegativeCountMakesNothing) {
  CapturedMessages log;
  EXPECT_EQ(makeLightList(-1, nullptr), nullptr);
  EXPECT_EQ(log.text(), "makeLightList: illegal light count (-1)\n");
}

using CompressLLAL = LightListTest;

// Two tables without a link, equal in length and different only in content, so merging has to look
// at the bytes.
const std::string kTableA = descBytesOf(ATTR_TABLE, -1, std::string(28, 'a'));
const std::string kTableB = descBytesOf(ATTR_TABLE, -1, std::string(28, 'b'));

TEST_F(CompressLLAL, KeepsWhatTheLightsReachRenumbered) {
  // Lights use 0 and 2; 2 links to 5.
  AttrList* al = listOf({lightDescOf(1, 1, 1, 0, -1), kTableA, lightDescOf(2, 2, 2, 0, 5), kTableA, kTableA, kTableB});
  // Keeps the old list alive after compression drops it; otherwise its count could not be read
  // below.
  Ref<AttrList> original(al);
  LightList* ll = lightListOf({{0, 1, 0, 2, 1, 0}, {1, 1, 0, 0, 1, 0}}, al, lightVertsOf({LightVert{}}));
  // With 1 as the second argument, entries that no light reaches are dropped: 0, 2 and 5 become 0,
  // 1 and 2, and the tables at 1, 3 and 4 go.
  ASSERT_EQ(compressLLAL(ll, 1), 0);
  AttrList* out = ll->attrList;
  ASSERT_NE(out, al);
  EXPECT_EQ(al->refCount, 1) << "the light list dropped the old attribute list";
  EXPECT_EQ(out->refCount, 1);
  ASSERT_EQ(out->numAttrs, 3);
  EXPECT_EQ(bytesOf(out->entries[0].desc), lightDescOf(1, 1, 1, 0, -1));
  EXPECT_EQ(bytesOf(out->entries[1].desc), lightDescOf(2, 2, 2, 0, 2)) << "link renumbered 5 -> 2";
  EXPECT_EQ(bytesOf(out->entries[2].desc), kTableB);
  EXPECT_EQ(ll->lights[0].attrIndex, 1);
  EXPECT_EQ(ll->lights[1].attrIndex, 0);
  freeLightList(ll);
}

TEST_F(CompressLLAL, WithoutSelectionOnlyDuplicatesMerge) {
  AttrList* al = listOf({kTableA, lightDescOf(9, 9, 9, 0, -1), kTableA, lightDescOf(9, 9, 9, 0, -1)});
  LightList* ll = lightListOf({{0, 1, 0, 3, 1, 0}, {1, 1, 0, 1, 1, 0}}, al, lightVertsOf({LightVert{}}));
  // With 0, unreached entries stay. Entry 2 merges into 0 and entry 3 into 1, so indices 3 and 1
  // both end up as 1.
  ASSERT_EQ(compressLLAL(ll, 0), 0);
  ASSERT_EQ(ll->attrList->numAttrs, 2) << "the unused table stays, its copy merges";
  EXPECT_EQ(bytesOf(ll->attrList->entries[0].desc), kTableA);
  EXPECT_EQ(ll->lights[0].attrIndex, 1);
  EXPECT_EQ(ll->lights[1].attrIndex, 1);
  freeLightList(ll);
}

TEST_F(CompressLLAL, NothingToDropKeepsTheList) {
  AttrList* al = listOf({lightDescOf(1, 1, 1, 0, 1), kTableA});
  LightList* ll = lightListOf({{0, 1, 2, 0, 1, 0}}, al, lightVertsOf({LightVert{}}));
  // The light reaches entry 0 and, through its link, entry 1. The two differ, so the same list
  // object stays bound.
  ASSERT_EQ(compressLLAL(ll, 1), 0);
  EXPECT_EQ(ll->attrList, al);
  EXPECT_EQ(ll->lights[0].attrIndex, 0);
  freeLightList(ll);
}

TEST_F(CompressLLAL, LinkLoopsEndTheWalk) {
  // Entry 0 links to 1, and 1 links back to 0. The walk has to stop at an entry it has already
  // visited or it would not end; entry 2 lies outside the loop and is dropped.
  AttrList* al = listOf({lightDescOf(1, 1, 1, 0, 1), descBytesOf(ATTR_TABLE, 0, std::string(28, 'x')), kTableB});
  LightList* ll = lightListOf({{0, 1, 0, 0, 1, 0}}, al, lightVertsOf({LightVert{}}));
  ASSERT_EQ(compressLLAL(ll, 1), 0);
  EXPECT_EQ(ll->attrList->numAttrs, 2);
  freeLightList(ll);
}

// descs fill the attribute list in order, and attrIndex goes into the one light bound to it.
struct BadCompressCase {
  std::vector<std::string> descs;
  int attrIndex;
  const char* message;
  const char* why;
};

TEST_F(CompressLLAL, BadIndicesFailWithAMessage) {
  // The light has number 4 but position 0, so the messages must name lightNum. In the last case
  // the link itself is in range, and the missing descriptor is reported by compressAL instead.
  const BadCompressCase cases[] = {
      {{lightDescOf(1, 1, 1, 0, -1)}, 1, "compressLLAL: light #4 has attribute index 1 of 1\n", "index past the end"},
      {{lightDescOf(1, 1, 1, 0, -1)}, -1, "compressLLAL: light #4 has attribute index -1 of 1\n", "negative index"},
      {{lightDescOf(1, 1, 1, 0, 7)}, 0, "compressLLAL: attribute 0 links to attribute 7 of 1\n", "link past the end"},
      {{lightDescOf(1, 1, 1, 0, 1), ""}, 0, "compressAL: attribute 1 has no descriptor\n", "link to a missing one"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // Built by hand instead of with listOf, so that an entry can be left without a descriptor.
    AttrList* al = newAttrList(static_cast<int16_t>(c.descs.size()), 0, 0);
    for (size_t i = 0; i < c.descs.size(); ++i)
      if (!c.descs[i].empty()) al->entries[i].desc = ownedDesc(c.descs[i]);
    LightList* ll = lightListOf({{4, 1, 0, static_cast<int16_t>(c.attrIndex), 1, 0}}, al, lightVertsOf({LightVert{}}));
    CapturedMessages log;
    EXPECT_EQ(compressLLAL(ll, 1), 1);
    EXPECT_EQ(log.text(), c.message);
    EXPECT_EQ(ll->attrList, al) << "the bound list stays on failure";
    freeLightList(ll);
  }
}

// The packet modules: readers of attribute, vertex and light lists together.
class LightListPackets : public LightListTest {
 protected:
  // As a member it outlives the test body, so what it holds has to be released in TearDown, before
  // the byte counts are compared.
  PacketContext ctx;
  void SetUp() override {
    // The byte count is taken before the readers start. The light list reader is left to the
    // tests, which differ in its action and its given list.
    LightListTest::SetUp();
    initGetAL(&ctx, nullptr);
    initGetVL(&ctx, nullptr);
  }
  void TearDown() override {
    freeGetLL(&ctx);
    freeGetAL(&ctx);
    freeGetVL(&ctx);
    LightListTest::TearDown();
  }
  // Reads an attribute list and a vertex list packet, making them current.
  void readLists(AttrList* al, VertList* vl) {
    // These references free both source lists when the helper returns; the current lists are the
    // ones read back from the packets. A failed ASSERT leaves only this helper, not the calling
    // test.
    Ref<AttrList> a(al);
    Ref<VertList> v(vl);
    ASSERT_EQ(runPacket(getALPac, written([&](Stream* s) { return putAttrListPac(s, al, 0); }), &ctx), 0);
    ASSERT_EQ(runPacket(getVLPac, written([&](Stream* s) { return putVertListPac(s, vl, 0); }), &ctx), 0);
  }
};

// The entries use attribute 0 and one vertex from 0, so the bound lists need at least one of each.
// firstNum lets a test tell packets apart.
std::string lightPacket(int numLights, int firstNum) {
  std::string body = llHeadOf(0, 0, numLights, zeros(32));
  for (int i = 0; i < numLights; ++i) body += entryOf(firstNum + i, 1, 0, 0, 1, 0);
  return packetBytes(7, 0, 0, body);
}

struct Seen {
  std::vector<LightList*> lists;
};
// The pointers are stored without taking references, so they are good only while the reader holds
// the lists.
int recordList(LightList* list, Stream*, const PacketHeader*, PacketContext* ctx) {
  static_cast<Seen*>(ctx->argument)->lists.push_back(list);
  return 0;
}

TEST_F(LightListPackets, WithoutPacketsTheDefaultListIsCurrent) {
  initGetLL(&ctx, nullptr, nullptr);
  LightList* ll = getCurrLL(&ctx);
  ASSERT_NE(ll, nullptr);
  EXPECT_EQ(ll->refCount, 1);
  ASSERT_EQ(ll->numLights, 1);
  EXPECT_EQ(vertFloat(ll->vertList, 0, 2), 1.0f);
  EXPECT_EQ(vertFloat(ll->vertList, 0, 5), -1.0f);
}

TEST_F(LightListPackets, APacketBindsToTheListsReadBeforeIt) {
  initGetLL(&ctx, recordList, nullptr);
  readLists(listOf({lightDescOf(1, 2, 3, 4, -1)}), lightVertsOf({{1, 2, 3, 4, 5, 6}}));
  AttrList* al = getCurrAL(&ctx);
  VertList* vl = getCurrVL(&ctx);
  Seen seen;
  // recordList finds seen through ctx->argument.
  ASSERT_EQ(runPacket(getLLPac, lightPacket(1, 5), &ctx, &seen), 0);
  LightList* ll = getCurrLL(&ctx);
  ASSERT_EQ(seen.lists, std::vector<LightList*>{ll}) << "the action gets the new current list";
  EXPECT_EQ(ll->lights[0].lightNum, 5);
  EXPECT_EQ(ll->attrList, al);
  EXPECT_EQ(ll->vertList, vl);
  EXPECT_EQ(al->refCount, 2) << "reader and light list";
  EXPECT_EQ(ll->refCount, 1);
}

TEST_F(LightListPackets, TheSecondPacketBecomesCurrent) {
  initGetLL(&ctx, nullptr, nullptr);
  readLists(listOf({lightDescOf(1, 2, 3, 4, -1)}), lightVertsOf({{1, 2, 3, 4, 5, 6}}));
  ASSERT_EQ(runPacket(getLLPac, lightPacket(1, 10), &ctx), 0);
  ASSERT_EQ(runPacket(getLLPac, lightPacket(2, 20), &ctx), 0);
  // The packets differ in count and in first number, so these values show which one is current.
  LightList* ll = getCurrLL(&ctx);
  ASSERT_EQ(ll->numLights, 2);
  EXPECT_EQ(ll->lights[0].lightNum, 20);
}

TEST_F(LightListPackets, FixedLightsIgnoreTheFilesLists) {
  LightList* given = getDefaultLightList();
  Seen seen;
  // The reader takes over the given list and freeGetLL in TearDown releases it, so the test frees
  // nothing itself.
  initGetLL(&ctx, recordList, given);
  readLists(listOf({lightDescOf(1, 2, 3, 4, -1)}), lightVertsOf({{1, 2, 3, 4, 5, 6}}));
  ASSERT_EQ(runPacket(getLLPac, lightPacket(1, 10), &ctx, &seen), 0);
  ASSERT_EQ(runPacket(getLLPac, lightPacket(2, 20), &ctx, &seen), 0);
  EXPECT_EQ(getCurrLL(&ctx), given);
  EXPECT_TRUE(seen.lists.empty()) << "no action for lists that are dropped";
  EXPECT_EQ(getCurrAL(&ctx)->refCount, 1) << "the dropped lists released their attribute list";
}

TEST_F(LightListPackets, APacketWithoutListsBeforeItFails) {
  initGetLL(&ctx, nullptr, nullptr);
  LightList* before = getCurrLL(&ctx);
  CapturedMessages log;
  // The attribute and vertex readers are started but have read no packet, so there is nothing to
  // bind, and the default list must stay current.
  EXPECT_EQ(runPacket(getLLPac, lightPacket(1, 10), &ctx), 1);
  EXPECT_EQ(log.text(), "bindListsToLL: NULL attribute list\n");
  EXPECT_EQ(getCurrLL(&ctx), before);
}

TEST_F(LightListPackets, NoListAtAllEndsTheProgram) {
  initGetLL(&ctx, nullptr, nullptr);
  // initGetLL puts the default list in place, so it has to be freed to reach the state without
  // one. TearDown calls freeGetLL again, which must therefore work twice.
  freeGetLL(&ctx);
  EXPECT_EXIT(getCurrLL(&ctx), testing::ExitedWithCode(57), "getCurrLL: No LightList!");
}

// The packets a writer produced, read back one by one through the readers.
struct ReadBack {
  std::vector<int> majors;
  std::vector<int> values;
};
// Reading ends when no further header comes or a reader fails. The tag is recorded before the body
// is read, so a packet that fails is still listed, as the last one. A major that is neither
// attribute nor vertex list goes to the light list reader.
ReadBack readBack(const std::string& bytes, PacketContext* ctx) {
  ReadBack r;
  ReadStream src(bytes);
  PacketHeader h;
  while (getPacketHeader(src.get(), &h) == 0) {
    r.majors.push_back(h.tag.major);
    r.values.push_back(h.tag.value);
    const PacketActionFn fn = h.tag.major == PAC_ATTRLIST ? getALPac : h.tag.major == PAC_VERTLIST ? getVLPac : getLLPac;
    if (fn(src.get(), nullptr, &h, ctx) != 0) break;
  }
  return r;
}

TEST_F(LightListPackets, WrittenListsAreReadBackBoundToTheirLists) {
  Ref<LightList> made(getDefaultLightList());
  // As the given list, made is what putCurrLL writes. Its Ref keeps it alive when the reader is
  // started again below.
  initGetLL(&ctx, nullptr, made.get());
  initPutAL(&ctx);
  initPutVL(&ctx);
  const std::string bytes = written([&](Stream* s) { return putCurrLL(&ctx, s, 0, 3, 0); });
  freePutAL(&ctx);
  freePutVL(&ctx);
  // Started anew without a given list, since otherwise the light list read back would be dropped
  // in favour of made.
  initGetLL(&ctx, nullptr, nullptr);
  ReadBack r = readBack(bytes, &ctx);
  EXPECT_EQ(r.majors, (std::vector<int>{PAC_ATTRLIST, PAC_VERTLIST, PAC_LIGHTLIST}));
  EXPECT_EQ(r.values, (std::vector<int>{3, 3, 3}));
  LightList* back = getCurrLL(&ctx);
  ASSERT_NE(back, made.get());
  ASSERT_EQ(back->numLights, 1);
  expectEntry(back->lights[0], {0, 1, 0, 0, 1, 0});
  ASSERT_EQ(back->attrList->numAttrs, 1);
  EXPECT_EQ(bytesOf(back->attrList->entries[0].desc), lightDescOf(255, 255, 255, 0, -1))
      << "read descriptors are not owned";
  for (int f = 0; f < 6; ++f) EXPECT_EQ(vertFloat(back->vertList, 0, f), vertFloat(made->vertList, 0, f));
}

TEST_F(LightListPackets, ActionsTakeMinorAndValueFromTheHandledPacket) {
  AttrList* al = listOf({lightDescOf(1, 1, 1, 0, -1), kTableA});
  LightList* ll = lightListOf({{0, 1, 0, 0, 1, 0}}, al, lightVertsOf({LightVert{}}));
  // Keeps ll through both writes and frees it at the end. al is held by ll alone, so it must not
  // be used once compression has replaced it.
  Ref<LightList> hold(ll);
  PacketHeader h{};
  initTag(&h.tag, PAC_LIGHTLIST, 2, -7);
  EXPECT_EQ(putLLAct(ll, nullptr, &h, &ctx), 0) << "nothing to do without an output";
  initPutAL(&ctx);
  initPutVL(&ctx);
  const std::string plain = written([&](Stream* s) { return putLLAct(ll, s, &h, &ctx); });
  // The second output must again hold all three packets, although its vertex list already went out
  // with the first.
  putAllAL(&ctx);
  putAllVL(&ctx);
  const std::string compressed = written([&](Stream* s) { return putCompLLAct(ll, s, &h, &ctx); });
  freePutAL(&ctx);
  freePutVL(&ctx);
  initGetLL(&ctx, nullptr, nullptr);
  // The light list packet is 8 + 58 + 12 = 78 bytes and comes last, so only the end of the output
  // is compared with it.
  const std::string tail = packetBytes(7, 2, -7, llHeadOf(0, 0, 1, zeros(32)) + entryOf(0, 1, 0, 0, 1, 0));
  // Guards the unsigned subtraction below, which would wrap if plain were the shorter one.
  ASSERT_GT(plain.size(), tail.size());
  EXPECT_EQ(plain.substr(plain.size() - tail.size()), tail);
  EXPECT_EQ(ll->attrList->numAttrs, 1) << "the unused table was dropped before writing";
  EXPECT_LT(compressed.size(), plain.size());
  EXPECT_EQ(readBack(compressed, &ctx).values, (std::vector<int>{-7, -7, -7}));
}

}  // namespace
