// Records whose headers claim far more bytes than the input holds: the
// readers must report a damaged file without allocating for the claim.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "runtime/memory.h"
#include "scene/packet_context.h"
#include "scene/attr_list_packets.h"
#include "scene/hom_array_packets.h"
#include "scene/packet_filter.h"
#include "scene/vert_list_packets.h"
#include "tests/scene/stream_test_support.h"

namespace {

// Low byte first: 0x1234 becomes the bytes 34 12. The braces build a string of exactly two chars,
// so zero bytes stay in it.
std::string u16(uint16_t v) { return {char(v & 0xff), char(v >> 8)}; }
std::string u32(uint32_t v) { return u16(uint16_t(v & 0xffff)) + u16(uint16_t(v >> 16)); }

// The record headers, zero but for their sizes.
std::string attrListHead(uint32_t descLen) {
  std::string h(al_at::header, '\0');
  h.replace(al_at::numAttrs, 2, u16(1));
  h.replace(al_at::descLen, 4, u32(descLen));
  return h;
}
std::string homArrayHead(int16_t numEntries, int16_t entrySize) {
  std::string h(ha_at::header, '\0');
  h.replace(ha_at::entrySize, 2, u16(uint16_t(entrySize)));
  h.replace(ha_at::numEntries, 2, u16(uint16_t(numEntries)));
  return h;
}
std::string vertListHead(int16_t numVerts, int16_t numVars) {
  std::string h(vl_at::header, '\0');
  h.replace(vl_at::varType, 2, u16(uint16_t(VL_FLOAT)));
  h.replace(vl_at::numVerts, 2, u16(uint16_t(numVerts)));
  h.replace(vl_at::numVars, 2, u16(uint16_t(numVars)));
  h.replace(vl_at::varSize, 2, u16(4));
  return h;
}

// A packet header whose numBytes is the claim, then only the record's head.
std::string claimPacket(uint8_t major, uint8_t minor, uint32_t claim, const std::string& head) {
  // Eight bytes go before the head: two type bytes, two zeros and the claim. The zeros are list
  // elements and so do not cut the string short.
  return std::string{char(major), char(minor), 0, 0} + u32(claim) + head;
}

struct ClaimCase {
  const char* why;
  std::string bytes;
};

// Each claim equals the header plus the body size given by the record's own fields, so comparing
// the two finds nothing wrong; only the missing input does. The products need unsigned arithmetic:
// 32767 * 32767 * 4 is 4294705156, which fits 32 unsigned bits but not an int.
std::vector<ClaimCase> claimCases() {
  return {
      {"attribute list of 4.29 GB descriptors (66 bytes)",
       claimPacket(PAC_ATTRLIST, 0, 0xffffffffu, attrListHead(0xffffffffu - al_at::header))},
      {"facet array of 32767 x 32767 bytes",
       claimPacket(PAC_HOMARRAY, 1, ha_at::header + 32767u * 32767u, homArrayHead(32767, 32767))},
      {"vertex list of 32767 x 32767 floats",
       claimPacket(PAC_VERTLIST, 0, vl_at::header + 32767u * 32767u * 4u, vertListHead(32767, 32767))},
  };
}

// The 0xffff mask compares both type bytes, the 0xff masks only the low one. No count is passed
// along with the table, so the entry with the null action must stay last.
const PacketAction kReaders[] = {{0x110, 0xffff, getFAPac}, {9, 0xff, getALPac}, {10, 0xff, getVLPac}, {0, 0, nullptr}};

class RecordClaims : public testing::Test {
 protected:
  PacketContext ctx;
  void SetUp() override {
    initGetAL(&ctx, nullptr);
    initGetFA(&ctx, nullptr);
    initGetVL(&ctx, nullptr);
    resetHighCnt();
    // Taken after the readers are set up but compared after they are freed, so set-up itself must
    // leave no counted bytes that the free calls would release.
    before_ = byteCnt();
  }
  void TearDown() override {
    freeGetAL(&ctx);
    freeGetFA(&ctx);
    freeGetVL(&ctx);
    EXPECT_EQ(byteCnt(), before_) << "everything read is freed again";
  }
  // Far below any claim, far above the buffers a reader needs.
  void expectSmallPeak() { EXPECT_LT(highCnt() - before_, 1u << 20); }
  TempDir dir_;
  uint32_t before_ = 0;
};

TEST_F(RecordClaims, FileShorterThanTheClaimIsDamagedBeforeAnyAllocation) {
  for (const auto& c : claimCases()) {
    for (bool first : {true, false}) {
      SCOPED_TRACE(std::string(c.why) + (first ? ", first packet" : ", after another packet"));
      // Type 99 matches no entry of kReaders, so that packet only moves the damaged one away from
      // the start of the file. The ten extra zeros leave the input still far short of the claim.
      writeFile(dir_.file("in.pac"), (first ? "" : packetBytes(99, 0, 0, "x")) + c.bytes + std::string(10, 0));
      CapturedMessages log;
      PacketFilter* f = newPacketFilter(dir_.file("in.pac").c_str(), nullptr, nullptr);
      ASSERT_NE(f, nullptr);
      EXPECT_EQ(filterPackets(f, kReaders, &ctx), 1);
      freePacketFilter(f);
      EXPECT_NE(log.text().find(first ? "filterPackets: not a packet file" : "fetchItem: premature EOF"),
                std::string::npos)
          << log.text();
      // The high-water mark is reset only in SetUp, so this covers the cases run so far, not just
      // the latest.
      expectSmallPeak();
    }
  }
}

TEST_F(RecordClaims, PipeShorterThanTheClaimIsReadBeforeTheRecordIsSized) {
  // A pipe cannot tell its length: the bytes are read, growing, and end first.
  for (const auto& c : claimCases()) {
    SCOPED_TRACE(c.why);
    CapturedMessages log;
    StandardPipe in(0);
    // Nothing reads the pipe yet, so a feed beyond its capacity would block here for good.
    in.feed(c.bytes + std::string(60000, '\0'));  // within a pipe's capacity
    PacketFilter* f = newPacketFilter("-", nullptr, nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(filterPackets(f, kReaders, &ctx), 1);
    freePacketFilter(f);
    EXPECT_NE(log.text().find("premature EOF"), std::string::npos) << log.text();
    expectSmallPeak();
  }
}

TEST_F(RecordClaims, RecordsThatAreThereAreReadFromPipesAndFiles) {
  // 30000 facet entries of 18 bytes: more than the first piece of a pipe read.
  std::string body = homArrayHead(30000, 18);
  std::string values;
  // The pattern repeats only after 256 bytes, so a lost or shifted piece shows up in the
  // comparison.
  for (int i = 0; i < 30000 * 18; ++i) values += char(i * 7);
  std::string pac = claimPacket(PAC_HOMARRAY, 1, ha_at::header + 30000u * 18u, body + values);
  for (bool pipe : {false, true}) {
    SCOPED_TRACE(pipe ? "pipe" : "file");
    CapturedMessages log;
    std::unique_ptr<StandardPipe> in;
    std::thread feeder;
    std::string name = "-";
    if (pipe) {
      in = std::make_unique<StandardPipe>(0);
      // The packet is over 540000 bytes, more than a pipe holds by default, so the writing has to
      // go on while filterPackets reads.
      feeder = std::thread([&] { in->feed(pac); });
    } else {
      name = dir_.file("in.pac");
      writeFile(name, pac);
    }
    PacketFilter* f = newPacketFilter(name.c_str(), nullptr, nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(filterPackets(f, kReaders, &ctx), 0) << log.text();
    freePacketFilter(f);
    // The thread uses in and pac by reference and must end before either goes away.
    if (feeder.joinable()) feeder.join();
    const HomArray* fa = getCurrFA(&ctx);
    ASSERT_NE(fa, nullptr);
    ASSERT_EQ(fa->total, values.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(fa->data), fa->total), values);
  }
}

}  // namespace
