/*
 * Checks polygon lists from creation and binding through the packet format to reading and writing
 * whole scenes. The byte builders spell out the layouts by hand, so the writer and the reader are
 * tested against them and not just against each other. In readScene the packets pass through a
 * filter: the readers for attribute, vertex and facet lists leave their result in the context,
 * getPLPac binds these to the next polygon list, and notePolyList records it. Many tests compare
 * byteCnt before and after, which works only once all references and contexts are released.
 */
#include "scene/poly_list.h"

#include <gtest/gtest.h>

#include <vector>

#include "runtime/memory.h"
#include "scene/attr_list_packets.h"
#include "scene/hom_array_packets.h"
#include "scene/packet_context.h"
#include "scene/poly_list_packets.h"
#include "scene/vert_list_packets.h"
#include "tests/scene/attr_test_support.h"

namespace {

// A shader descriptor with a link of -1 and 20 filler bytes, enough for an attribute list that
// polygons can be bound to.
const std::string kShader = descBytesOf(ATTR_SHADER, -1, std::string(20, 's'));

// The pieces add up to 94 bytes, with the type at offset 8, numPolys at 24 and aux at 48. The gaps
// are fields written as zero.
std::string simpleHeader(int flags, int numPolys, int numIDs, float aux) {
  return zeros(8) + le16(PL_SIMPLE) + le16(flags) + zeros(12) + le16(numPolys) + le16(numIDs) + zeros(4) + zeros(16) +
         f32(aux) + zeros(6) + zeros(4) + zeros(28) + zeros(4);
}
// An index list has the same head with 6 more bytes, 100 in all. Only the type at offset 8
// differs, so it is patched in place and the length stays the same.
std::string indexHeader(int flags, int numPolys, int numVertNums, int numIDs, float aux) {
  std::string h = simpleHeader(flags, numPolys, numIDs, aux) + le16(numVertNums) + zeros(4);
  h.replace(8, 2, le16(PL_INDEX));
  return h;
}
// One polygon record is four 16-bit numbers, 8 bytes.
std::string polyBytes(int id, int attr, int cnt, int first) { return le16(id) + le16(attr) + le16(cnt) + le16(first); }

// The companions a polygon list packet needs before it.
std::string attrListPacket(int numAttrs) {
  AttrList* list = newAttrList(static_cast<int16_t>(numAttrs), 0, 0);
  // Each entry gets a descriptor of its own, because freeAttrList below releases the entries along
  // with the list.
  for (int i = 0; i < numAttrs; ++i) list->entries[i].desc = ownedDesc(kShader);
  std::string p = written([&](Stream* s) { return putAttrListPac(s, list, 0); });
  freeAttrList(list);
  return p;
}
std::string vertListPacket(int16_t numVerts) {
  VertList* vl = newVertList(numVerts, 5, 4, VL_FIXED, 0);
  for (uint32_t i = 0; i < getVertListSize(vl); ++i) vl->data[i] = static_cast<uint8_t>(i);
  std::string p = written([&](Stream* s) { return putVertListPac(s, vl, 0); });
  freeVertList(vl);
  return p;
}
std::string facetArrayPacket(int16_t n) {
  HomArray* fa = newHomArray(n, kFacetColorEntryBytes, HA_FACETARRAY, 0);
  for (int k = 0; k < n; ++k) {
    le::storeI16(HAEntryPtr(fa, k), facet_at::attrIndex, 0);
    le::storeI16(HAEntryPtr(fa, k), facet_at::facetKind, FACET_COLOR);
  }
  std::string p = written([&](Stream* s) { return putFAPac(s, fa, 0); });
  freeHomArray(fa);
  return p;
}

// What the polygon-list action saw of each list.
struct SeenPolyList {
  int16_t plType, numPolys, numVertNums;
  uint16_t flags;
  float auxFloat;
  const AttrList* attrList;
  const VertList* vertList;
  const HomArray* facetArray;  // for identity only: gone with the list
  int facetEntries;             // -1 without a facet array
  std::vector<PolyRec> polys;
  std::vector<int16_t> vertNums;
  int refCountInAction;
};
using Seen = std::vector<SeenPolyList>;

int notePolyList(PolyList* list, Stream*, const PacketHeader*, PacketContext* ctx) {
  Ref<PolyList> hold(list);  // handed over with count 0: the action holds it while it works
  // The records and vertex numbers are copied, because the list may be freed when hold goes out of
  // scope. The pointers to the shared lists are kept just to compare them.
  SeenPolyList s{list->plType, list->numPolys, 0, list->flags, list->auxFloat, list->attrList, list->vertList,
                 list->facetArray, list->facetArray ? list->facetArray->numEntries : -1, {list->polys, list->polys + list->numPolys}, {}, list->refCount};
  if (list->plType == PL_INDEX) {
    // The type field decides whether this cast is valid; a simple list has no vertex numbers.
    auto* ip = static_cast<IndexPolys*>(list);
    s.numVertNums = ip->numVertNums;
    s.vertNums.assign(ip->vertNums, ip->vertNums + ip->numVertNums);
  }
  static_cast<Seen*>(ctx->argument)->push_back(s);
  return 0;
}

// Both kinds of polygon list go to getPLPac, which tells them apart by the major number. The facet
// array row has the mask 0xffff, so its minor number has to fit as well.
const PacketAction kSceneActions[] = {
    {makeTag(PAC_ATTRLIST, 0, 0), 0xff, getALPac},
    {makeTag(PAC_VERTLIST, 0, 0), 0xff, getVLPac},
    {makeTag(PAC_SIMPLEPOLYS, 0, 0), 0xff, getPLPac},
    {makeTag(PAC_INDEXPOLYS, 0, 0), 0xff, getPLPac},
    {makeTag(PAC_HOMARRAY, HA_FACETARRAY, 0), 0xffff, getFAPac},
    {0, 0, nullptr},
};

// Runs the readers over a packet file, as the programs do.
int readScene(const std::string& bytes, Seen* seen) {
  TempDir dir;
  writeFile(dir.file("scene.pac"), bytes);
  PacketContext ctx;
  initPacketContext(&ctx, seen);
  // Registers the action that getPLPac calls for each finished list; it has to be set before the
  // filter runs.
  initGetPL(&ctx, notePolyList);
  PacketFilter* filter = newPacketFilter(dir.file("scene.pac").c_str(), nullptr, nullptr);
  const int result = filterPackets(filter, kSceneActions, &ctx);
  freePacketFilter(filter);
  // The context still holds the last attribute and vertex list it read. Letting go of them here
  // lets callers compare byte counts right after the call.
  freePacketContext(&ctx);
  return result;
}

TEST(NewPolyLists, RejectNegativeCounts) {
  CapturedMessages log;
  EXPECT_EQ(newSimplePolys(-1, 0, 0), nullptr);
  EXPECT_EQ(newIndexPolys(-2, 0, 0, 0), nullptr);
  EXPECT_EQ(newIndexPolys(1, -3, 0, 0), nullptr);
  // The second count of an index list is checked separately, so a valid numPolys does not hide a
  // negative numVertNums.
  EXPECT_EQ(log.text(), "newSimplePolys: illegal numPolys (-1)\nnewIndexPolys: illegal numPolys (-2)\n"
                        "newIndexPolys: illegal numVertNums (-3)\n");
}

TEST(BindListsToPL, NeedsAnAttributeAndAVertexList) {
  const uint32_t before = byteCnt();
  SimplePolys* pl = newSimplePolys(0, 0, 0);
  AttrList* al = newAttrList(0, 0, 0);
  VertList* vl = newVertList(0, 5, 4, VL_FIXED, 0);
  HomArray* fa = newHomArray(0, 8, 1, 0);
  {
    CapturedMessages log;
    EXPECT_EQ(bindListsToPL(pl, nullptr, vl, fa), 1);
    EXPECT_EQ(bindListsToPL(pl, al, nullptr, fa), 1);
    EXPECT_EQ(log.text(), "bindListsToPL: NULL attribute list\nbindListsToPL: NULL vertex list\n");
  }
  ASSERT_EQ(bindListsToPL(pl, al, vl, fa), 0);
  // The counts are exactly 1 although two refused calls came first: a failed bind takes no
  // reference on the lists it was given.
  EXPECT_EQ(al->refCount, 1);
  EXPECT_EQ(vl->refCount, 1);
  EXPECT_EQ(fa->refCount, 1);
  // A new list starts without an owner, so this Ref is the first one and dropping it frees the
  // list.
  Ref<PolyList> hold(pl);
  hold = Ref<PolyList>();  // releases the list, and with it the three it was bound to
  EXPECT_EQ(byteCnt(), before);
}

TEST(PolyListPacket, SimplePolysBodyHasTheFieldsAtTheirOffsets) {
  // The bit 0x8000 is set besides PL_CLIPPED to show that the flags are written whole, not reduced
  // to the known ones.
  SimplePolys* pl = newSimplePolys(2, 9, PL_CLIPPED | 0x8000);
  pl->auxFloat = 2.5f;
  pl->polys[0] = {1, 0, 4, 0};
  pl->polys[1] = {2, -2, 5, 3};
  EXPECT_EQ(written([&](Stream* s) { return putPolyListPac(s, pl, 3); }),
            packetBytes(11, 0, 3,
                        simpleHeader(PL_CLIPPED | 0x8000, 2, 9, 2.5f) + polyBytes(1, 0, 4, 0) + polyBytes(2, -2, 5, 3)));
  freeSimplePolys(pl);
}

TEST(PolyListPacket, IndexPolysBodyHasTheFieldsAtTheirOffsets) {
  IndexPolys* pl = newIndexPolys(1, 4, 1, PL_MARK);
  pl->auxFloat = -1.0f;
  pl->polys[0] = {0, 1, 4, 0};
  const int16_t nums[] = {2, 0, 1, 2};
  // The vertex numbers follow the polygon records in the body, and a polygon's firstVert counts
  // entries in this array instead of vertices.
  std::copy(nums, nums + 4, pl->vertNums);
  EXPECT_EQ(written([&](Stream* s) { return putPolyListPac(s, pl, 0); }),
            packetBytes(12, 0, 0,
                        indexHeader(PL_MARK, 1, 4, 1, -1.0f) + polyBytes(0, 1, 4, 0) + le16(2) + le16(0) + le16(1) +
                            le16(2)));
  freeIndexPolys(pl);
}

TEST(PolyListPacket, UnsupportedTypeIsNotWritten) {
  SimplePolys* pl = newSimplePolys(0, 0, 0);
  // Overwrites the type after creation, since neither creating function makes a list of this type.
  pl->plType = 2;
  CapturedMessages log;
  Stream* s = sOpenStream(nullptr, 256, STREAM_WRITE);
  EXPECT_EQ(putPolyListPac(s, pl, 0), 1);
  // The type has to be checked before the header goes out, or the stream would hold a header
  // without its body.
  EXPECT_EQ(s->bufPtr, s->bufBase);
  EXPECT_EQ(log.text(), "putPolyListPac: unsupported PolyList type (2)\n");
  closeStream(s);
  freeSimplePolys(pl);
}

TEST(PolyListReader, RoundTripKeepsEveryFieldOfBothKinds) {
  const uint32_t before = byteCnt();
  // The second polygon covers vertices 3 to 6 of the 10 available, and its negative id and
  // attribute index show that the fields are read as signed.
  const std::string simple = packetBytes(11, 0, 0, simpleHeader(0x8040, 2, 9, 2.5f) + polyBytes(1, 0, 4, 0) +
                                                       polyBytes(-7, -2, 4, 3));
  const std::string index = packetBytes(
      12, 0, 0, indexHeader(PL_MARK, 1, 5, 1, -0.25f) + polyBytes(3, 1, 4, 1) + le16(9) + le16(2) + le16(0) + le16(1) + le16(2));
  Seen seen;
  // The companions come first because a polygon list is bound to whatever the context holds when
  // its packet is read.
  ASSERT_EQ(readScene(attrListPacket(2) + vertListPacket(10) + facetArrayPacket(1) + simple + index, &seen), 0);
  ASSERT_EQ(seen.size(), 2u);
  const SeenPolyList& s = seen[0];
  EXPECT_EQ(s.plType, PL_SIMPLE);
  EXPECT_EQ(s.flags, 0x8040);
  EXPECT_EQ(s.auxFloat, 2.5f);
  ASSERT_EQ(s.polys.size(), 2u);
  EXPECT_EQ(s.polys[1].polyID, -7);
  EXPECT_EQ(s.polys[1].attrIndex, -2);
  EXPECT_EQ(s.polys[1].vertCnt, 4);
  EXPECT_EQ(s.polys[1].firstVert, 3);
  EXPECT_EQ(s.refCountInAction, 1) << "handed over with 0, plus the action's own";
  const SeenPolyList& i = seen[1];
  EXPECT_EQ(i.plType, PL_INDEX);
  EXPECT_EQ(i.auxFloat, -0.25f);
  EXPECT_EQ(i.numVertNums, 5);
  // The polygon starts at entry 1 and takes four, so it uses vertices 2, 0, 1 and 2. Entry 0,
  // vertex 9, belongs to no polygon and is kept all the same.
  EXPECT_EQ(i.vertNums, (std::vector<int16_t>{9, 2, 0, 1, 2}));
  EXPECT_EQ(i.polys[0].firstVert, 1);
  EXPECT_EQ(byteCnt(), before) << "every list was released";
}

TEST(PolyListReader, FacetArrayBelongsToTheNextListOnly) {
  const std::string pl = packetBytes(11, 0, 0, simpleHeader(PL_CLIPPED, 0, 0, 0));
  Seen seen;
  // The facet array stands between the first and second of three equal lists. The first cannot
  // have it yet, the second takes it, and the third finds none left, while the attribute and
  // vertex lists stay current for all three.
  ASSERT_EQ(readScene(attrListPacket(1) + vertListPacket(3) + pl + facetArrayPacket(2) + pl + pl, &seen), 0);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].facetArray, nullptr);
  ASSERT_NE(seen[1].facetArray, nullptr);
  EXPECT_EQ(seen[1].facetEntries, 2);
  EXPECT_EQ(seen[2].facetArray, nullptr);
  EXPECT_EQ(seen[0].attrList, seen[2].attrList) << "attribute and vertex lists are shared";
  EXPECT_EQ(seen[0].vertList, seen[2].vertList);
  EXPECT_EQ(seen[0].numPolys, 0) << "an empty list is handed over like any other";
}

TEST(PolyListReader, BrokenScenesFailWithTheirMessage) {
  struct Case { std::string scene; const char* message; const char* why; };
  const std::string al = attrListPacket(1), vl = vertListPacket(4);
  // The sizes follow from the layouts. Two simple polygons need 94 + 2 * 8 = 110 bytes; one index
  // polygon with two vertex numbers needs 100 + 8 + 2 * 2 = 112. A polygon's last entry is first +
  // count - 1, so 4 vertices from 1 end at 4, while a list of 4 ends at 3. Index lists are checked
  // twice: the entries against numVertNums, then the vertex numbers against the vertex list.
  const Case cases[] = {
      {al + packetBytes(11, 0, 0, simpleHeader(0, 0, 0, 0)), "bindListsToPL: NULL vertex list\n", "no vertex list"},
      {vl + packetBytes(11, 0, 0, simpleHeader(0, 0, 0, 0)), "bindListsToPL: NULL attribute list\n",
       "no attribute list"},
      {al + vl + packetBytes(11, 0, 0, simpleHeader(0, -1, 0, 0)), "newSimplePolys: illegal numPolys (-1)\n",
       "negative count"},
      {al + vl + packetBytes(12, 0, 0, indexHeader(0, 0, -4, 0, 0)), "newIndexPolys: illegal numVertNums (-4)\n",
       "negative vertex numbers"},
      {al + vl + packetBytes(11, 0, 0, simpleHeader(0, 2, 0, 0) + polyBytes(0, 0, 4, 0)),
       "getSimplePolys: packet body of 102 bytes, the list needs 110\n", "records missing"},
      {al + vl + packetBytes(12, 0, 0, indexHeader(0, 1, 2, 0, 0) + polyBytes(0, 0, 4, 0) + zeros(8)),
       "getIndexPolys: packet body of 116 bytes, the list needs 112\n", "extra bytes"},
      {al + vl + packetBytes(11, 0, 0, zeros(90)), "getSimplePolys: packet body of 90 bytes is shorter than the header\n",
       "short header"},
      {al + vl + packetBytes(11, 0, 0, simpleHeader(0, 1, 0, 0) + polyBytes(0, 0, 4, 1)),
       "getPLPac: polygon 0 uses entries 1 to 4 of 4\n", "vertex past the list"},
      {al + vl + packetBytes(11, 0, 0, simpleHeader(0, 1, 0, 0) + polyBytes(0, 0, 4, -1)),
       "getPLPac: polygon 0 uses entries -1 to 2 of 4\n", "negative first vertex"},
      {al + vl + packetBytes(12, 0, 0, indexHeader(0, 1, 3, 0, 0) + polyBytes(0, 0, 4, 0) + zeros(6)),
       "getPLPac: polygon 0 uses entries 0 to 3 of 3\n", "entry past the vertex numbers"},
      {al + vl + packetBytes(12, 0, 0, indexHeader(0, 1, 4, 0, 0) + polyBytes(0, 0, 4, 0) + le16(0) + le16(4) +
                                           le16(1) + le16(0)),
       "getPLPac: polygon 0 uses vertex 4 of 4\n", "vertex number past the list"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const uint32_t before = byteCnt();
    Seen seen;
    CapturedMessages log;
    EXPECT_EQ(readScene(c.scene, &seen), 1);
    // Only the start of the log is compared, so lines printed after the first message do not
    // matter.
    EXPECT_EQ(log.text().substr(0, std::strlen(c.message)), c.message) << log.text();
    // The action is called only for a list that has passed the checks, so it never sees a broken
    // one.
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(byteCnt(), before);
  }
}

TEST(PolyListReader, OtherMajorIsSkippedWithAWarning) {
  ReadStream src(packetBytes(13, 0, 0, "abcd") + packetBytes(10, 0, 0, ""));
  PacketHeader header;
  ASSERT_EQ(getPacketHeader(src.get(), &header), 0);
  CapturedMessages log;
  // A context is not needed on this path, hence the null. The result is 0, so a run would go on
  // with the next packet.
  EXPECT_EQ(getPLPac(src.get(), nullptr, &header, nullptr), 0);
  EXPECT_EQ(log.text(), "getPLPac: WARNING bad major type (13)\n");
  // The 8-byte header and the 4-byte body are both used up, which leaves the stream at the next
  // header.
  EXPECT_EQ(src.consumed(), 12u);
}

TEST(PolyListWriter, WritesCompanionsFirstAndSharedOnesOnce) {
  PacketContext ctx;
  const uint32_t before = byteCnt();
  AttrList* al = newAttrList(1, 0, 0);
  al->entries[0].desc = ownedDesc(kShader);
  VertList* vl = newVertList(4, 5, 4, VL_FIXED, 0);
  std::memset(vl->data, 0, getVertListSize(vl));
  HomArray* fa = newHomArray(1, 8, 1, 0);
  std::memset(fa->data, 0, 8);
  SimplePolys* first = newSimplePolys(1, 1, PL_CLIPPED);
  first->polys[0] = {0, -2, 4, 0};
  SimplePolys* second = newSimplePolys(0, 0, PL_CLIPPED);
  ASSERT_EQ(bindListsToPL(first, al, vl, fa), 0);
  // Both lists share al and vl, but only the first has the facet array.
  ASSERT_EQ(bindListsToPL(second, al, vl, nullptr), 0);
  Ref<PolyList> holdFirst(first), holdSecond(second);
  // The writers have to be initialised before putPLPac, which passes each companion to the writer
  // of its kind.
  initPutAL(&ctx);
  initPutVL(&ctx);
  initPutFA();
  initPutPL();
  const std::string out =
      written([&](Stream* s) { return putPLPac(&ctx, s, first, 4) | putPLPac(&ctx, s, second, 4) | putPLPac(&ctx, s, second, 4); });
  // The writers hold the lists they wrote last, so they have to let go before the byte count can
  // return to its start.
  freePutPL();
  freePutFA();
  freePutVL(&ctx);
  freePutAL(&ctx);
  {
    std::vector<int> majors;
    ReadStream src(out);
    PacketHeader h;
    // Reads one header and passes over its body per round; the loop ends when no further header
    // can be read.
    while (getPacketHeader(src.get(), &h) == 0 && skipItem(src.get(), h.numBytes) == 0) {
      majors.push_back(h.tag.major);
      EXPECT_EQ(h.tag.value, 4);
    }
    // The first list brings its facet array, attributes and vertices ahead of itself. The later
    // two packets share the lists already written and stand alone.
    EXPECT_EQ(majors, (std::vector<int>{16, 9, 10, 11, 11, 11}));
  }
  Seen seen;
  // Reading the output back shows that this order suits the readers, which need the companions
  // before the list.
  ASSERT_EQ(readScene(out, &seen), 0);
  ASSERT_EQ(seen.size(), 3u);
  ASSERT_NE(seen[0].facetArray, nullptr);
  EXPECT_EQ(seen[0].polys[0].attrIndex, -2);
  EXPECT_EQ(seen[1].facetArray, nullptr);
  // Dropping the two Refs frees the polygon lists, and with them the last references to the three
  // companion lists.
  holdFirst = Ref<PolyList>();
  holdSecond = Ref<PolyList>();
  EXPECT_EQ(byteCnt(), before);
}

TEST(PolyListWriter, UnboundListIsRefused) {
  PacketContext ctx;
  SimplePolys* pl = newSimplePolys(0, 0, 0);
  Stream* s = sOpenStream(nullptr, 256, STREAM_WRITE);
  CapturedMessages log;
  // Without its companions a reader could not bind the list again, so it is refused at writing
  // time instead of producing a file that fails later.
  EXPECT_EQ(putPLPac(&ctx, s, pl, 0), 1);
  EXPECT_EQ(log.text(), "putPLPac: polygon list is not bound to an attribute and a vertex list\n");
  closeStream(s);
  freeSimplePolys(pl);
}

}  // namespace
