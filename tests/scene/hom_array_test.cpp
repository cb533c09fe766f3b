/*
 * Checks arrays of equal-sized entries, on their own and as packets. The helpers build the
 * expected bytes field by field, so written packets are compared with an independent layout, and
 * such bytes, intact or damaged, are also fed to the reader. The reader keeps its current array in
 * the packet context between initGetFA and freeGetFA, and byte counts taken around that span show
 * whether the storage was given back.
 */
#include "scene/hom_array.h"

#include <gtest/gtest.h>

#include "runtime/memory.h"
#include "scene/hom_array_packets.h"
#include "scene/packet_context.h"
#include "tests/scene/record_test_support.h"

namespace {

// The fields add up to 74 bytes: 8 + 4 * 2 + 4 + 4 + 50. The total is a separate argument so that
// a case can store one that disagrees with the entries.
std::string haHeader(int kind, int word, int entrySize, int numEntries, int64_t total) {
  return zeros(8) + le16(kind) + le16(word) + le16(entrySize) + le16(numEntries) + le32(total) + zeros(4) + zeros(50);
}

// Three colour facets: (attribute 4, red), (5, green), (-1, blue).
std::string threeFacets() {
  // Two 16-bit numbers and four colour bytes make 8 bytes per facet, 24 in all. The explicit
  // length 4 keeps the zero bytes, at which a plain C string would stop.
  return le16(4) + le16(FACET_COLOR) + std::string("\xff\x00\x00\xff", 4) + le16(5) + le16(FACET_COLOR) + std::string("\x00\xff\x00\x80", 4) +
         le16(-1) + le16(FACET_COLOR) + std::string("\x00\x00\xff\x01", 4);
}

HomArray* threeFacetArray(uint16_t word) {
  HomArray* fa = newHomArray(3, kFacetColorEntryBytes, HA_FACETARRAY, word);
  const std::string entries = threeFacets();
  std::memcpy(fa->data, entries.data(), entries.size());
  return fa;
}

TEST(NewHomArray, SizesTheStorage) {
  HomArray* fa = newHomArray(3, 18, 1, 0);
  EXPECT_EQ(fa->total, 54u);
  // Entry 2 starts after two entries of 18 bytes.
  EXPECT_EQ(HAEntryPtr(fa, 2), fa->data + 36);
  freeHomArray(fa);
  HomArray* empty = newHomArray(0, 8, 1, 0);
  EXPECT_EQ(empty->data, nullptr);
  freeHomArray(empty);
  CapturedMessages log;
  EXPECT_EQ(newHomArray(-1, 8, 1, 0), nullptr);
  EXPECT_EQ(newHomArray(2, -8, 1, 0), nullptr);
  EXPECT_EQ(log.text(), "newHomArray: illegal numEntries (-1) or entrySize (8)\n"
                        "newHomArray: illegal numEntries (2) or entrySize (-8)\n");
}

TEST(FacetArrayPacket, BodyHasTheFieldsAtTheirOffsets) {
  HomArray* fa = threeFacetArray(0xbeef);
  const std::string packet = written([&](Stream* s) { return putFAPac(s, fa, 6); });
  EXPECT_EQ(packet, packetBytes(16, 1, 6, haHeader(1, 0xbeef, 8, 3, 24) + threeFacets()));
  EXPECT_EQ(packet.size(), 8u + 74u + 24u);
  freeHomArray(fa);
}

TEST(FacetArrayPacket, RoundTripKeepsEveryField) {
  PacketContext ctx;
  const uint32_t before = byteCnt();
  HomArray* fa = threeFacetArray(0xbeef);
  const std::string packet = written([&](Stream* s) { return putFacetArrayPac(s, fa, 0); });
  // Freed before reading, so the values checked below can only come from the packet bytes.
  freeHomArray(fa);
  initGetFA(&ctx, nullptr);
  ASSERT_EQ(runPacket(getFAPac, packet, &ctx), 0);
  const HomArray* back = getCurrFA(&ctx);
  EXPECT_EQ(back->haKind, HA_FACETARRAY);
  EXPECT_EQ(back->word, 0xbeef);
  EXPECT_EQ(back->entrySize, 8);
  EXPECT_EQ(back->numEntries, 3);
  EXPECT_EQ(back->total, 24u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(back->data), 24), threeFacets());
  clearCurrFA(&ctx);
  EXPECT_EQ(getCurrFA(&ctx), nullptr);
  freeGetFA(&ctx);
  EXPECT_EQ(byteCnt(), before);
}

TEST(HomArrayPacket, OtherKindsKeepTheirMinor) {
  HomArray* ha = newHomArray(2, 3, 7, 0);
  std::memcpy(ha->data, "abcdef", 6);
  const std::string packet = written([&](Stream* s) { return putHomArrayPac(s, ha, 7, -1); });
  EXPECT_EQ(packet, packetBytes(16, 7, -1, haHeader(7, 0, 3, 2, 6) + "abcdef"));
  freeHomArray(ha);
  // getHomArray starts at the body, so the 8 bytes of packet header are cut off.
  ReadStream src(packet.substr(8));
  HomArray* back = getHomArray(src.get());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->haKind, 7);
  EXPECT_EQ(back->total, 6u);
  freeHomArray(back);
}

TEST(FacetArrayPacket, DamagedBodiesFailWithTheirMessage) {
  PacketContext ctx;
  struct Case { std::string body; const char* message; const char* why; };
  // Sizes follow from the 74-byte header: 74 + 16 = 90 bytes are present where 74 + 3 * 8 = 98 are
  // needed. An empty message marks the case that must succeed, where the stored 999 gives way to 1
  // * 8 = 8.
  const Case cases[] = {
      {haHeader(1, 0, 8, -3, 0), "newHomArray: illegal numEntries (-3) or entrySize (8)\n", "negative count"},
      {haHeader(1, 0, 8, 3, 24) + zeros(16), "getHomArray: packet body of 90 bytes, the array needs 98\n",
       "entries missing"},
      {haHeader(1, 0, 8, 1, 999) + zeros(8), "", "the stored total is recomputed"},
      {haHeader(1, 0, 5, 1, 5) + zeros(5), "getFacetArray: facet entries of 5 bytes (8 or 18 expected)\n",
       "entry size"},
      {zeros(70), "getHomArray: packet body of 70 bytes is shorter than the header\n", "short header"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const uint32_t before = byteCnt();
    // Starting and freeing the reader inside the loop keeps an array of one case out of the next
    // and lets the byte count be checked per case.
    initGetFA(&ctx, nullptr);
    CapturedMessages log;
    const int result = runPacket(getFAPac, packetBytes(16, 1, 0, c.body), &ctx);
    EXPECT_EQ(log.text(), c.message);
    if (*c.message == '\0') {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(getCurrFA(&ctx)->total, 8u);
    } else {
      EXPECT_EQ(result, 1);
      EXPECT_EQ(getCurrFA(&ctx), nullptr);
    }
    freeGetFA(&ctx);
    EXPECT_EQ(byteCnt(), before);
  }
}

int noteArray(HomArray* array, Stream*, const PacketHeader*, PacketContext* ctx) {
  *static_cast<HomArray**>(ctx->argument) = array;
  return 0;
}

TEST(FacetArrayReader, KeepsTheNewestArrayAndCallsTheAction) {
  PacketContext ctx;
  const uint32_t before = byteCnt();
  HomArray* seen = nullptr;
  initGetFA(&ctx, noteArray);
  ASSERT_EQ(runPacket(getFAPac, packetBytes(16, 1, 0, haHeader(1, 0, 8, 3, 24) + threeFacets()), &ctx, &seen), 0);
  EXPECT_EQ(seen, getCurrFA(&ctx));
  // No entry bytes follow this header, yet the array must still become current and reach the
  // action.
  ASSERT_EQ(runPacket(getFAPac, packetBytes(16, 1, 0, haHeader(1, 0, 18, 0, 0)), &ctx, &seen), 0);
  EXPECT_EQ(seen->entrySize, 18);
  EXPECT_EQ(seen->refCount, 1);
  freeGetFA(&ctx);
  EXPECT_EQ(byteCnt(), before) << "the first array was released";
}

}  // namespace
