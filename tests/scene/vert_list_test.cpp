/*
 * Checks vertex lists from creation through type conversion to reading and writing as packets. The
 * expected packet body is spelled out byte by byte in smallListBody, so the reader and the writer
 * are held to the same layout. Reader and writer tests share a PacketContext across packets, since
 * it carries the current or last-written list, and they call the init function before the first
 * one. Several tests compare byteCnt before and after, which turns a leaked list into a failure.
 */
#include "scene/vert_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "runtime/memory.h"
#include "scene/packet_context.h"
#include "scene/vert_list_packets.h"
#include "tests/scene/record_test_support.h"

namespace {

// The vertex count comes from the number of values: six values with numVars 3 make two vertices.
// The values must divide evenly by numVars, since a remainder is dropped from the count but still
// stored, past the end of the data. Values go in as raw integers, so a VL_FLOAT list gets bit
// patterns, not converted numbers.
VertList* fixedList(std::initializer_list<int32_t> values, int16_t numVars, int16_t type = VL_FIXED) {
  const auto n = static_cast<int16_t>(values.size() / size_t(numVars));
  VertList* vl = newVertList(n, numVars, varTypeSize(type), type, 0);
  int i = 0;
  for (int32_t v : values) {
    if (type == VL_SHORT) {
      le::storeI16(vl->data, 2 * i++, int16_t(v));
    } else {
      le::storeI32(vl->data, 4 * i++, v);
    }
  }
  return vl;
}

float floatAt(const VertList* vl, int i) { return le::loadF32(vl->data, 4 * i); }

// The body of a 2-vertex, 3-value fixed-point list, byte by byte.
std::string smallListBody() {
  // The fields before the values take 8 + 10 + 4 + 12 + 8 + 32 = 74 bytes, and the six 4-byte
  // values bring the body to 98. The sizes in the damaged-body messages rest on the same sum.
  return zeros(8) + le16(VL_FIXED) + le16(0x8001) + le16(2) + le16(3) + le16(4) + zeros(4) + le32(11) + le32(22) +
         le32(-33) + zeros(8) + zeros(32) + le32(0x10000) + le32(-1) + le32(7) + le32(8) + le32(9) + le32(0x7fffffff);
}

TEST(NewVertList, RejectsIllegalSizes) {
  struct Case { int16_t verts, vars, size; };
  for (const Case c : {Case{-1, 3, 4}, Case{2, 0, 4}, Case{2, 3, 0}, Case{2, -3, 4}}) {
    CapturedMessages log;
    EXPECT_EQ(newVertList(c.verts, c.vars, c.size, VL_FIXED, 0), nullptr);
    EXPECT_EQ(log.text(), "newVertList: illegal numVerts (" + std::to_string(c.verts) + "), numVars (" +
                              std::to_string(c.vars) + "), or varSize (" + std::to_string(c.size) + ")\n");
  }
}

TEST(NewVertList, RefusesAListThatCannotFitAPacket) {
  CapturedMessages log;
  // 32767 * 32767 * 4 is 4294705156, just under 2^32. It overflows a signed 32-bit integer, so the
  // exact number in the message also shows that the size was computed without wrapping.
  EXPECT_EQ(newVertList(32767, 32767, 4, VL_FIXED, 0), nullptr);
  EXPECT_EQ(log.text(), "newVertList: list too big (4294705156 bytes)\n");
}

TEST(NewVertList, SetsTheFewVarsBitAndKeepsOtherFlags) {
  struct Case { int16_t vars; uint16_t flags, want; };
  // Four values per vertex is the last count that sets bit 0x1, and five leaves it clear. The
  // final case shows that a bit passed in by the caller stays set even with six.
  for (const Case c : {Case{4, 0, 0x1}, Case{5, 0, 0}, Case{1, 0x8000, 0x8001}, Case{6, 0x8001, 0x8001}}) {
    VertList* vl = newVertList(1, c.vars, 4, VL_FIXED, c.flags);
    EXPECT_EQ(vl->flags, c.want) << c.vars;
    freeVertList(vl);
  }
}

TEST(NewVertList, EmptyListHasNoStorage) {
  const uint32_t before = byteCnt();
  VertList* vl = newVertList(0, 6, 4, VL_FLOAT, 0);
  EXPECT_EQ(vl->data, nullptr);
  EXPECT_EQ(getVertListSize(vl), 0u);
  Ref<VertList> hold(vl);  // freed through the count
  hold = Ref<VertList>();
  EXPECT_EQ(byteCnt(), before);
}

struct FastFixCase { float f; int32_t want; const char* why; };
// The expected values are f * 65536 with the fraction cut off: 1.5 gives 98304, which is 0x18000.
// For 65536.0 the product is 2^32, whose low 32 bits are zero.
const FastFixCase kFastFixCases[] = {
    {1.5f, 0x18000, "1.5"},
    {-1.5f, -0x18000, "negative"},
    {0.00001f, 0, "below 2^-16"},
    {0.0f, 0, "zero"},
    {-0.0f, 0, "negative zero"},
    {std::ldexp(1.0f, -16), 1, "one unit"},
    {-std::ldexp(1.0f, -16) * 1.5f, -1, "truncated toward zero"},
    {1e-40f, 0, "denormal"},
    {32767.5f, 0x7fff8000, "largest that fits"},
    {65536.0f, 0, "out of range wraps"},
};

TEST(FastFix, TruncatesTowardZero) {
  for (const auto& c : kFastFixCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(fastFix(&c.f), c.want);
  }
}

TEST(FastFix, MatchesDoubleModelOverSweep) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> mantissa(-1.0f, 1.0f);
  // An exponent of at most 15 with a mantissa below 1 keeps f * 65536 inside a 32-bit integer, so
  // wrapping never enters the comparison. A double holds that product exactly, which makes the
  // model's truncation exact too.
  std::uniform_int_distribution<int> exponent(-20, 15);
  for (int n = 0; n < 50000; ++n) {
    const float f = std::ldexp(mantissa(rng), exponent(rng));
    const auto want = static_cast<int32_t>(std::trunc(static_cast<double>(f) * 65536.0));
    ASSERT_EQ(fastFix(&f), want) << f;
  }
}

TEST(ConvVertList, ConvertsEveryPairInPlace) {
  {
    // All three values have an exact float form (1.5, -0.5 and 2^-16), so the way back to fixed
    // point must restore the same integers.
    VertList* vl = fixedList({0x18000, -0x8000, 1}, 3);
    ASSERT_EQ(convVertList(vl, VL_FLOAT), 0);
    EXPECT_EQ(vl->varType, VL_FLOAT);
    EXPECT_EQ(vl->varSize, 4);
    EXPECT_EQ(floatAt(vl, 0), 1.5f);
    EXPECT_EQ(floatAt(vl, 1), -0.5f);
    EXPECT_EQ(floatAt(vl, 2), std::ldexp(1.0f, -16));
    ASSERT_EQ(convVertList(vl, VL_FIXED), 0);
    EXPECT_EQ(le::loadI32(vl->data, 0), 0x18000);
    EXPECT_EQ(le::loadI32(vl->data, 4), -0x8000);
    EXPECT_EQ(le::loadI32(vl->data, 8), 1);
    freeVertList(vl);
  }
  {
    // Fixed to short keeps the upper 16 bits, which rounds downward: -0x18000 is -1.5 and becomes
    // -2. The float conversion below truncates instead, so -1.9 becomes -1.
    VertList* vl = fixedList({0x18000, -0x18000, 0x7fff0000, -1}, 2);
    ASSERT_EQ(convVertList(vl, VL_SHORT), 0);
    EXPECT_EQ(vl->varSize, 2);
    EXPECT_EQ(getVertListSize(vl), 8u);
    const int16_t want[] = {1, -2, 0x7fff, -1};  // integer parts, rounded toward minus infinity
    for (int i = 0; i < 4; ++i) EXPECT_EQ(le::loadI16(vl->data, 2 * i), want[i]) << i;
    freeVertList(vl);
  }
  {
    VertList* vl = newVertList(1, 4, 4, VL_FLOAT, 0);
    const float in[] = {1.9f, -1.9f, 40000.0f, 1e20f};
    for (int i = 0; i < 4; ++i) le::storeF32(vl->data, 4 * i, in[i]);
    ASSERT_EQ(convVertList(vl, VL_SHORT), 0);
    EXPECT_EQ(getVertListSize(vl), 8u) << "halved";
    const int16_t want[] = {1, -1, int16_t(40000), -1};  // truncated, then the low 16 bits
    for (int i = 0; i < 4; ++i) EXPECT_EQ(le::loadI16(vl->data, 2 * i), want[i]) << i;
    // Widening again does not bring back what the short lost: 40000 was stored as 40000 - 65536,
    // so it returns as -25536.
    ASSERT_EQ(convVertList(vl, VL_FLOAT), 0);
    EXPECT_EQ(vl->varSize, 4);
    EXPECT_EQ(floatAt(vl, 0), 1.0f);
    EXPECT_EQ(floatAt(vl, 1), -1.0f);
    EXPECT_EQ(floatAt(vl, 2), -25536.0f);
    freeVertList(vl);
  }
}

TEST(ConvVertList, SameTypeChangesNothing) {
  VertList* vl = fixedList({5, 6}, 2);
  uint8_t* data = vl->data;
  EXPECT_EQ(convVertList(vl, VL_FIXED), 0);
  // 0x101 has VL_FIXED in its low byte, so it counts as the type the list already has. The
  // unchanged data pointer below shows that no new storage was made.
  EXPECT_EQ(convVertList(vl, 0x100 | VL_FIXED), 0) << "the type is taken as a byte";
  EXPECT_EQ(vl->data, data);
  EXPECT_EQ(le::loadI32(vl->data, 4), 6);
  freeVertList(vl);
}

TEST(ConvVertList, RefusesUnknownConversions) {
  struct Case { int16_t from; int to; const char* message; };
  const Case cases[] = {
      {VL_SHORT, VL_FIXED, "convVertList: unknown conversion (3 -> 1)\n"},
      {VL_FIXED, 9, "convVertList: unknown conversion (1 -> 9)\n"},
      {VL_FLOAT, 0, "convVertList: unknown conversion (2 -> 0)\n"},
  };
  for (const auto& c : cases) {
    VertList* vl = fixedList({7, 8}, 2, c.from);
    CapturedMessages log;
    EXPECT_EQ(convVertList(vl, c.to), 1);
    EXPECT_EQ(log.text(), c.message);
    // A refused conversion must leave type and width as they were, because the caller still owns
    // the list and the two fields have to keep describing its data.
    EXPECT_EQ(vl->varType, c.from);
    EXPECT_EQ(vl->varSize, varTypeSize(c.from));
    freeVertList(vl);
  }
}

TEST(ConvVertList, RefusesAWidthThatDoesNotFitTheType) {
  // newVertList accepts this mismatch, so the conversion has to catch it. The list has 2 * 2 * 2 =
  // 8 bytes of storage, while four real floats would take 16.
  VertList* vl = newVertList(2, 2, 2, VL_FLOAT, 0);  // 2-byte floats would be read past the storage
  CapturedMessages log;
  EXPECT_EQ(convVertList(vl, VL_FIXED), 1);
  EXPECT_EQ(log.text(), "convVertList: varSize (2) does not fit varType (2)\n");
  freeVertList(vl);
}

TEST(VertListPacket, BodyHasTheFieldsAtTheirOffsets) {
  VertList* vl = fixedList({0x10000, -1, 7, 8, 9, 0x7fffffff}, 3);
  vl->flags = 0x8001;
  vl->aux[0] = 11;
  vl->aux[1] = 22;
  vl->aux[2] = uint32_t(-33);
  // The value -5 travels in the packet header, not in the list, so it appears in packetBytes and
  // nowhere in the body.
  EXPECT_EQ(written([&](Stream* s) { return putVertListPac(s, vl, -5); }),
            packetBytes(10, 0, -5, smallListBody()));
  freeVertList(vl);
}

TEST(VertListPacket, RoundTripKeepsEveryField) {
  ReadStream src(smallListBody());
  VertList* vl = getVertList(src.get());
  ASSERT_NE(vl, nullptr);
  EXPECT_EQ(vl->varType, VL_FIXED);
  EXPECT_EQ(vl->flags, 0x8001);
  EXPECT_EQ(vl->numVerts, 2);
  EXPECT_EQ(vl->numVars, 3);
  EXPECT_EQ(vl->varSize, 4);
  EXPECT_EQ(vl->aux[0], 11u);
  EXPECT_EQ(vl->aux[1], 22u);
  EXPECT_EQ(vl->aux[2], uint32_t(-33));
  EXPECT_EQ(le::loadI32(vl->data, 4 * 5), 0x7fffffff);
  // Writing the parsed list must give back the input bytes, which also covers fields not checked
  // one by one above.
  EXPECT_EQ(written([&](Stream* s) { return putVertList(s, vl); }), smallListBody());
  freeVertList(vl);
}

TEST(VertListPacket, EmptyListIsJustTheHeader) {
  PacketContext ctx;
  VertList* vl = newVertList(0, 5, 4, VL_FLOAT, 0);
  const std::string packet = written([&](Stream* s) { return putVertListPac(s, vl, 0); });
  // Eight bytes of packet header and 74 of list header, with no values after them. The sum is
  // even, so no pad byte follows.
  EXPECT_EQ(packet.size(), 8u + 74u);
  freeVertList(vl);
  initGetVL(&ctx, nullptr);
  EXPECT_EQ(runPacket(getVLPac, packet, &ctx), 0);
  ASSERT_NE(getCurrVL(&ctx), nullptr);
  EXPECT_EQ(getCurrVL(&ctx)->numVerts, 0);
  EXPECT_EQ(getCurrVL(&ctx)->numVars, 5);
  EXPECT_EQ(getCurrVL(&ctx)->data, nullptr);
  freeGetVL(&ctx);
}

struct DamagedCase { std::string body; const char* message; const char* why; };

// The type, flags and three sizes end at byte 18, and zeros fill the rest up to 74. Values are
// left to the caller, who can then append too few or too many.
std::string headerWith(int type, int verts, int vars, int size) {
  return zeros(8) + le16(type) + le16(0) + le16(verts) + le16(vars) + le16(size) + zeros(74 - 18);
}

TEST(VertListPacket, DamagedBodiesFailWithTheirMessage) {
  PacketContext ctx;
  // Each body is built to reach one particular check. The second has 74 + 12 = 86 bytes where 2 *
  // 3 * 4 bytes of values call for 98. The last two have exactly the 78 bytes their sizes ask for,
  // so only the type or width check can refuse them.
  const DamagedCase cases[] = {
      {headerWith(1, -1, 3, 4), "newVertList: illegal numVerts (-1), numVars (3), or varSize (4)\n", "negative count"},
      {headerWith(1, 2, 3, 4) + zeros(12), "getVertList: packet body of 86 bytes, the list needs 98\n",
       "values missing"},
      {headerWith(1, 1, 1, 4) + zeros(8), "getVertList: packet body of 82 bytes, the list needs 78\n", "extra bytes"},
      {zeros(40), "getVertList: packet body of 40 bytes is shorter than the header\n", "short header"},
      {headerWith(7, 1, 1, 4) + zeros(4), "getVertList: unknown varType (7)\n", "unknown type"},
      {headerWith(1, 1, 2, 2) + zeros(4), "getVertList: varSize (2) does not fit varType (1)\n", "narrow fixed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const uint32_t before = byteCnt();
    initGetVL(&ctx, nullptr);
    CapturedMessages log;
    EXPECT_EQ(runPacket(getVLPac, packetBytes(10, 0, 0, c.body), &ctx), 1);
    EXPECT_EQ(log.text(), c.message);
    EXPECT_EQ(getCurrVL(&ctx), nullptr);
    EXPECT_EQ(byteCnt(), before);
  }
}

TEST(VertListPacket, TruncatedFileFreesThePartList) {
  PacketContext ctx;
  const std::string packet = packetBytes(10, 0, 0, smallListBody());
  const uint32_t before = byteCnt();
  initGetVL(&ctx, nullptr);
  CapturedMessages log;
  // The whole packet is 8 + 98 = 106 bytes. Cutting five leaves both headers intact and 19 of the
  // 24 value bytes, so reading fails in the middle of the values.
  EXPECT_EQ(runPacket(getVLPac, packet.substr(0, packet.size() - 5), &ctx), 1);
  EXPECT_NE(log.text().find("premature EOF"), std::string::npos) << log.text();
  EXPECT_EQ(byteCnt(), before);
}

struct SeenLists {
  int calls = 0;
  VertList* last = nullptr;
  int16_t value = 0;
};

// The test's SeenLists arrives through ctx->argument, so runPacket must be given one whenever this
// action is installed. The list pointer is kept without taking a reference and is good only while
// the reader holds the list.
int noteList(VertList* vl, Stream*, const PacketHeader* header, PacketContext* ctx) {
  auto* seen = static_cast<SeenLists*>(ctx->argument);
  ++seen->calls;
  seen->last = vl;
  seen->value = header->tag.value;
  return 0;
}

TEST(VertListReader, KeepsTheNewestListAndCallsTheAction) {
  PacketContext ctx;
  const uint32_t before = byteCnt();
  SeenLists seen;
  initGetVL(&ctx, noteList);
  ASSERT_EQ(runPacket(getVLPac, packetBytes(10, 0, 3, smallListBody()), &ctx, &seen), 0);
  VertList* first = getCurrVL(&ctx);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.last, first);
  EXPECT_EQ(seen.value, 3);
  EXPECT_EQ(first->refCount, 1) << "the reader holds one reference";
  // The reader's reference moves on to this new list, so first must not be used from here on.
  ASSERT_EQ(runPacket(getVLPac, packetBytes(10, 0, 4, headerWith(2, 1, 1, 4) + zeros(4)), &ctx, &seen), 0);
  EXPECT_EQ(seen.calls, 2);
  EXPECT_EQ(getCurrVL(&ctx)->varType, VL_FLOAT);
  freeGetVL(&ctx);
  EXPECT_EQ(getCurrVL(&ctx), nullptr);
  EXPECT_EQ(byteCnt(), before) << "both lists freed";
}

// Counting stops at the first header or body that cannot be read, so a packet cut short is not
// counted.
int countPackets(const std::string& bytes) {
  ReadStream src(bytes);
  PacketHeader h;
  int n = 0;
  while (getPacketHeader(src.get(), &h) == 0 && skipItem(src.get(), h.numBytes) == 0) ++n;
  return n;
}

TEST(VertListWriter, WritesASharedListOnceUnlessPutAll) {
  PacketContext ctx;
  const uint32_t before = byteCnt();
  VertList* a = fixedList({1, 2}, 2);
  VertList* b = fixedList({3, 4}, 2);
  // These references keep both lists alive while the writer switches between them, and releasing
  // them at the end lets byteCnt return to its start.
  Ref<VertList> holdA(a), holdB(b);
  initPutVL(&ctx);
  EXPECT_EQ(countPackets(written([&](Stream* s) { return putVLPac(&ctx, s, a, 0) | putVLPac(&ctx, s, a, 0); })), 1);
  EXPECT_EQ(countPackets(written([&](Stream* s) { return putVLPac(&ctx, s, a, 0); })), 0) << "still the last one";
  // Only the last list is remembered, not every list written, so a goes out again once b has come
  // between.
  EXPECT_EQ(countPackets(written([&](Stream* s) { return putVLPac(&ctx, s, b, 0) | putVLPac(&ctx, s, a, 0); })), 2);
  putAllVL(&ctx);
  EXPECT_EQ(countPackets(written([&](Stream* s) { return putVLPac(&ctx, s, a, 0) | putVLPac(&ctx, s, a, 0); })), 2);
  // Starting the writer afresh drops whatever it remembered, which leaves holdA with the only
  // reference to a.
  initPutVL(&ctx);
  EXPECT_EQ(a->refCount, 1);
  freePutVL(&ctx);
  holdA = Ref<VertList>();
  holdB = Ref<VertList>();
  EXPECT_EQ(byteCnt(), before);
}

}  // namespace
