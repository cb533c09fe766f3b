#include "scene/packet_context.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "runtime/memory.h"
#include "scene/camera.h"
#include "scene/hom_array.h"
#include "scene/light_list.h"
#include "scene/packet_filter.h"
#include "tests/scene/record_test_support.h"

namespace {

// A vertex list of n vertices of 5 fixed-point values, value k in byte k.
VertList* vertices(int16_t n) {
  VertList* vl = newVertList(n, 5, 4, VL_FIXED, 0);
  // At 5 values of 4 bytes a vertex takes 20 bytes, so 40 vertices fill 800 bytes and the pattern
  // wraps after 256.
  for (uint32_t i = 0; i < getVertListSize(vl); ++i) vl->data[i] = static_cast<uint8_t>(i);
  return vl;
}

// An empty attribute list, a vertex list of numVerts and one polygon list
// of numPolys triangles over it.
std::string scene(int16_t numVerts, int16_t numPolys) {
  Ref<AttrList> al(newAttrList(0, 0, 0));
  Ref<VertList> vl(vertices(numVerts));
  Ref<SimplePolys> pl(newSimplePolys(numPolys, 0, 0));
  // Each triangle uses vertices 0 to 2, so numVerts must be at least 3 once there is a polygon:
  // the reader rejects a range past the vertex list.
  for (int i = 0; i < numPolys; ++i) pl->polys[i] = PolyRec{static_cast<int16_t>(i), -1, 3, 0};
  return written([&](Stream* s) {
    return putAttrListPac(s, al.get(), 0) | putVertListPac(s, vl.get(), 0) | putPolyListPac(s, pl.get(), 0);
  });
}

const PacketAction kReaders[] = {
    {PAC_ATTRLIST, 0xff, getALPac}, {PAC_VERTLIST, 0xff, getVLPac},
    {PAC_SIMPLEPOLYS, 0xff, getPLPac}, {0, 0, nullptr},
};

// What one run saw: the polygons and vertex counts of its lists.
struct Tally {
  int polys = 0;
  int verts = 0;
};

// The list arrives without an owner, so the Ref taken here frees it on return; nothing may keep
// the pointer afterwards.
int countPolys(PolyList* list, Stream*, const PacketHeader*, PacketContext* ctx) {
  Ref<PolyList> hold(list);
  auto* tally = static_cast<Tally*>(ctx->argument);
  tally->polys += list->numPolys;
  tally->verts += list->vertList->numVerts;
  return 0;
}

// Reads the file through the packet filter with a context of its own.
int readScene(const std::string& path, Tally* tally) {
  PacketFilter* filter = newPacketFilter(path.c_str(), nullptr, nullptr);
  if (filter == nullptr) return 1;
  PacketContext ctx;
  initPacketContext(&ctx, tally);
  initGetPL(&ctx, countPolys);
  const int result = filterPackets(filter, kReaders, &ctx);
  freePacketFilter(filter);
  return result;
}

TEST(PacketContext, EachRunHasItsOwnCurrentRecordsAndLastWritten) {
  const uint32_t before = byteCnt();
  {
    // The inner block ends both contexts, the streams and the shared list before the byte count is
    // compared below.
    PacketContext a, b;
    ReadStream three(written([](Stream* s) {
      Ref<VertList> vl(vertices(3));
      return putVertListPac(s, vl.get(), 0);
    }));
    ReadStream four(written([](Stream* s) {
      Ref<VertList> vl(vertices(4));
      return putVertListPac(s, vl.get(), 0);
    }));
    PacketHeader h;
    ASSERT_EQ(getPacketHeader(three.get(), &h), 0);
    ASSERT_EQ(getVLPac(three.get(), nullptr, &h, &a), 0);
    ASSERT_EQ(getPacketHeader(four.get(), &h), 0);
    ASSERT_EQ(getVLPac(four.get(), nullptr, &h, &b), 0);
    EXPECT_EQ(getCurrVL(&a)->numVerts, 3);
    EXPECT_EQ(getCurrVL(&b)->numVerts, 4);
    EXPECT_EQ(getCurrAL(&a), nullptr);
    freePacketContext(&b);
    EXPECT_EQ(getCurrVL(&b), nullptr);
    EXPECT_EQ(getCurrVL(&a)->numVerts, 3) << "freeing one run leaves the other";

    // Each writer remembers what it wrote last: a list shared by two runs
    // is written once by each.
    Ref<VertList> shared(vertices(2));
    initPutVL(&a);
    initPutVL(&b);
    EXPECT_NE(written([&](Stream* s) { return putVLPac(&a, s, shared.get(), 0); }), "");
    EXPECT_NE(written([&](Stream* s) { return putVLPac(&b, s, shared.get(), 0); }), "");
    EXPECT_EQ(written([&](Stream* s) { return putVLPac(&a, s, shared.get(), 0); }), "");
    // The Ref above counts one and each context's last-written record another; the repeated write
    // through a adds none.
    EXPECT_EQ(shared->refCount, 3) << "held by the test and by both writers";
  }
  EXPECT_EQ(byteCnt(), before) << "a context lets go of what it holds when it ends";
}

TEST(PacketContext, TwoThreadsReadTheirFilesAtOnce) {
  TempDir dir;
  const std::string small = dir.file("small.pac"), large = dir.file("large.pac");
  writeFile(small, scene(5, 7));
  writeFile(large, scene(40, 300));
  // Runs made one after the other give the expected sums for the threaded rounds: 7 polygons over
  // 5 vertices and 300 over 40.
  Tally alone[2];
  ASSERT_EQ(readScene(small, &alone[0]), 0);
  ASSERT_EQ(readScene(large, &alone[1]), 0);
  ASSERT_EQ(alone[0].polys, 7);
  ASSERT_EQ(alone[1].polys, 300);

  constexpr int kRounds = 20;
  // Each thread writes just its own row and its own result, and the main thread reads them after
  // both joins, so no lock is needed.
  Tally together[2][kRounds];
  int results[2] = {0, 0};
  std::thread first([&] {
    for (Tally& t : together[0]) results[0] |= readScene(small, &t);
  });
  std::thread second([&] {
    for (Tally& t : together[1]) results[1] |= readScene(large, &t);
  });
  first.join();
  second.join();
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(results[k], 0);
    for (const Tally& t : together[k]) {
      EXPECT_EQ(t.polys, alone[k].polys);
      EXPECT_EQ(t.verts, alone[k].verts);
    }
  }
}


// The packet with one byte more in its body than its record takes: every
// record reader refuses it.
std::string overlong(std::string packet) {
  const uint32_t n = static_cast<uint8_t>(packet[4]) | static_cast<uint8_t>(packet[5]) << 8 |
                     static_cast<uint8_t>(packet[6]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(packet[7])) << 24;
  return packet.substr(0, 4) + le32(n + 1) + packet.substr(8) + std::string(1, '\0');
}

TEST(PacketContext, ADamagedPacketLeavesTheCurrentRecordOfItsKindExceptAnAttributeList) {
  const uint32_t before = byteCnt();
  {
    PacketContext ctx;
    initGetLL(&ctx, nullptr, nullptr);
    initGetCAM(&ctx, nullptr, nullptr);
    Ref<AttrList> al(newAttrList(0, 0, 0));
    Ref<VertList> vl(vertices(2));
    Ref<LightList> ll(newLightList(0, 0, 0));
    Ref<Camera> cam(getDefaultCamera());
    Ref<HomArray> fa(newHomArray(1, kFacetColorEntryBytes, HA_FACETARRAY, 0));
    struct Kind {
      const char* name;
      PacketActionFn read;
      std::string packet;
      Object* (*current)(const PacketContext*);
      bool keptOnDamage;
    };
    const Kind kinds[] = {
        {"attribute list", getALPac, written([&](Stream* s) { return putAttrListPac(s, al.get(), 0); }),
         [](const PacketContext* c) -> Object* { return getCurrAL(c); }, false},
        {"vertex list", getVLPac, written([&](Stream* s) { return putVertListPac(s, vl.get(), 0); }),
         [](const PacketContext* c) -> Object* { return getCurrVL(c); }, true},
        {"light list", getLLPac, written([&](Stream* s) { return putLightListPac(s, ll.get(), 0, 0); }),
         [](const PacketContext* c) -> Object* { return getCurrLL(c); }, true},
        {"camera", getCAMPac, written([&](Stream* s) { return putCameraPac(s, cam.get(), 0, 0); }),
         [](const PacketContext* c) -> Object* { return getCurrCAM(c); }, true},
        {"facet array", getFAPac, written([&](Stream* s) { return putFAPac(s, fa.get(), 0); }),
         [](const PacketContext* c) -> Object* { return getCurrFA(c); }, true},
    };
    // Every record first, so that the light list finds lists to bind to.
    for (const Kind& k : kinds) ASSERT_EQ(runPacket(k.read, k.packet, &ctx), 0) << k.name;
    // Damaged packets in the opposite order: the attribute list last, as
    // the light list reader binds to the current one.
    for (auto it = std::rbegin(kinds); it != std::rend(kinds); ++it) {
      SCOPED_TRACE(it->name);
      Object* good = it->current(&ctx);
      ASSERT_NE(good, nullptr);
      CapturedMessages log;
      EXPECT_EQ(runPacket(it->read, overlong(it->packet), &ctx), 1);
      EXPECT_NE(log.text(), "");
      if (it->keptOnDamage) {
        EXPECT_EQ(it->current(&ctx), good);
      } else {
        EXPECT_EQ(it->current(&ctx), nullptr) << "let go of before the damaged packet was read";
      }
    }
  }
  EXPECT_EQ(byteCnt(), before);
}

// Two large lists of one kind in a row, held by the reader alone: the peak
// of memory in use shows whether the first was let go of before the second
// was read.
TEST(PacketContext, AnAttributeListIsLetGoOfBeforeTheNextIsReadAVertexListAfter) {
  constexpr uint32_t kBig = 16u << 20;
  // Made by hand: writing them through a stream would set a peak of its own.
  auto packet = [](int major, const std::string& body) {
    return std::string{char(major), 0} + le16(0) + le32(int64_t(body.size())) + body;
  };
  const uint32_t descLen = kBig / 2;  // below the vertex list, which comes second
  const std::string alPacket =
      packet(PAC_ATTRLIST, zeros(al_at::numAttrs) + le16(1) + zeros(al_at::descLen - al_at::numAttrs - 2) +
                               le32(descLen) + zeros(al_at::header - al_at::descLen - 4) + le16(ATTR_NULL) + le16(0) +
                               le32(descLen) + le16(-1) + zeros(descLen - 10));
  const int16_t numVars = 250, numVerts = int16_t(kBig / (4 * numVars));
  const std::string vlPacket = packet(PAC_VERTLIST, zeros(8) + le16(VL_FLOAT) + le16(0) + le16(numVerts) +
                                                        le16(numVars) + le16(4) + zeros(vl_at::header - 18) +
                                                        zeros(size_t(numVerts) * numVars * 4));
  struct Kind {
    const char* name;
    PacketActionFn read;
    const std::string& packet;
    uint32_t size;
    bool dropsFirst;
  };
  const Kind kinds[] = {
      {"attribute list", getALPac, alPacket, descLen, true},
      {"vertex list", getVLPac, vlPacket, uint32_t(numVerts) * numVars * 4, false},
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    PacketContext ctx;
    if (highCnt() > byteCnt() + k.size) GTEST_SKIP() << "an earlier test in this process left a higher peak";
    ASSERT_EQ(runPacket(k.read, k.packet, &ctx), 0);
    const uint32_t first = highCnt();
    ASSERT_EQ(runPacket(k.read, k.packet, &ctx), 0);
    const uint32_t rise = highCnt() - first;
    if (k.dropsFirst) {
      EXPECT_LT(rise, k.size / 2) << "the two lists were held at once";
    } else {
      EXPECT_GE(rise, k.size) << "the first list was let go of before the second was read";
    }
  }
}
}  // namespace
