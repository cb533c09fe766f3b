/*
 * Checks the packet layer on streams that live in memory: headers, tags, padding, copying and
 * dumping. A packet is an 8-byte header followed by its body, and headers start at even offsets,
 * so an odd body is followed by one pad byte. Write tests open a stream without a source buffer
 * and look at the result through written; read tests open one over a string, which has to outlive
 * the stream.
 */
#include "scene/packet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/scene/stream_test_support.h"

namespace {

// Lets a unique_ptr end a stream with closeStream instead of delete, so a failed ASSERT that
// leaves the test early does not leak it.
struct StreamCloser {
  void operator()(Stream* s) const { closeStream(s); }
};
using StreamPtr = std::unique_ptr<Stream, StreamCloser>;

// Returns what lies between the buffer's base and its write position, so the stream must have been
// opened large enough to hold the whole output.
std::string written(const Stream* s) {
  return std::string(reinterpret_cast<const char*>(s->bufBase), static_cast<size_t>(s->bufPtr - s->bufBase));
}

TEST(PacketHeader, DecodesLittleEndianFieldsAtTheirOffsets) {
  const uint8_t bytes[8] = {0x10, 0x01, 0xfe, 0xff, 0x04, 0x03, 0x02, 0x01};
  PacketHeader h;
  decodePacketHeader(bytes, &h);
  EXPECT_EQ(h.tag.major, 16);
  EXPECT_EQ(h.tag.minor, 1);
  EXPECT_EQ(h.tag.value, -2);
  EXPECT_EQ(h.numBytes, 0x01020304u);
  // The tag packs as 0xfffe << 16 | 1 << 8 | 0x10.
  EXPECT_EQ(tagValue(h.tag), 0xfffe0110u) << "value as unsigned 16 bits in the top half";
  uint8_t back[8];
  encodePacketHeader(&h, back);
  EXPECT_EQ(std::memcmp(back, bytes, 8), 0);
}

TEST(PacketTag, InitTagAndMakeTagAgree) {
  PacketHeader h{};
  PacketTag* t = initTag(getTag(&h), 300, 1, -1);
  EXPECT_EQ(t, &h.tag);
  // 300 is 0x12c and its low byte 0x2c is 44; the value -1 becomes 0xffff, so neither spills into
  // a neighbouring field.
  EXPECT_EQ(tagValue(*t), makeTag(44, 1, 0xffff)) << "major is 8 bits";
  EXPECT_EQ(makeTag(10, 0, 0), 10u);
  EXPECT_EQ(makeTag(16, 1, 0), 0x110u);
}

TEST(PacketWrite, HeadersStartAtEvenOffsets) {
  StreamPtr s(sOpenStream(nullptr, 64, STREAM_WRITE));
  uint8_t* room = putSmallPacket(s.get(), 10, 0, 5, 3);
  ASSERT_NE(room, nullptr);
  std::memcpy(room, "abc", 3);
  // The count is 8 + 3 with no pad yet: padding is added before the next header or by
  // alignDstStream. The include then starts at 12 and takes 8 + 6 bytes, the name with its zero,
  // which ends at 26.
  EXPECT_EQ(s->totBytes, 11);
  ASSERT_EQ(putPacInclude(s.get(), "x.pac"), 0);
  ASSERT_EQ(alignDstStream(s.get()), 0);
  EXPECT_EQ(written(s.get()), packetBytes(10, 0, 5, "abc", false) + '\0' + includeBytes("x.pac"));
  EXPECT_EQ(s->totBytes % 2, 0);
}

TEST(PacketWrite, PadByteIsZero) {
  StreamPtr s(sOpenStream(nullptr, 16, STREAM_WRITE));
  ASSERT_NE(putSmallPacket(s.get(), 1, 0, 0, 1), nullptr);
  ASSERT_EQ(alignDstStream(s.get()), 0);
  EXPECT_EQ(s->bufBase[9], 0);
}

TEST(PacketRead, GetPacketHeaderSkipsThePadByte) {
  std::string file = packetBytes(9, 0, 0, "x") + packetBytes(10, 2, -3, "");
  StreamPtr s(sOpenStream(file.data(), static_cast<int32_t>(file.size()), STREAM_READ));
  PacketHeader h;
  ASSERT_EQ(getPacketHeader(s.get(), &h), 0);
  EXPECT_EQ(h.numBytes, 1u);
  // The caller has to consume the body itself. This moves to offset 9, the pad byte, and the next
  // header is read from 10.
  advanceStream(s.get(), 1);
  ASSERT_EQ(getPacketHeader(s.get(), &h), 0);
  EXPECT_EQ(h.tag.major, 10);
  EXPECT_EQ(h.tag.minor, 2);
  EXPECT_EQ(h.tag.value, -3);
  CapturedMessages log;
  EXPECT_EQ(getPacketHeader(s.get(), &h), 1);
  EXPECT_EQ(log.text(), "") << "the end before a header is clean";
}

TEST(PacketCopy, CopiesVerbatimAndRealignsOnTheOutput) {
  // The source lacks the pad after its odd body; the copy has it.
  std::string src = packetBytes(10, 0, 1, "abc", false);
  src += '\0';
  src += includeBytes("in.pac") + packetBytes(9, 0, 0, "de");
  StreamPtr in(sOpenStream(src.data(), static_cast<int32_t>(src.size()), STREAM_READ));
  StreamPtr out(sOpenStream(nullptr, 128, STREAM_WRITE));
  ASSERT_EQ(copyPackets(in.get(), out.get()), 0);
  // The explicit length keeps the terminating zero in the string. These 7 bytes are odd, so a pad
  // follows, and the include is copied as a packet without opening the file it names.
  std::string name("in.pac\0", 7);
  std::string want = packetBytes(10, 0, 1, "abc", false) + '\0' + packetBytes(255, 0, 0, name, false) + '\0' +
                     packetBytes(9, 0, 0, "de");
  EXPECT_EQ(written(out.get()), want);
}

TEST(PacketCopy, TruncatedSourceFails) {
  // The header promises 6 bytes and 3 are there.
  std::string src = packetBytes(10, 0, 0, "abcdef").substr(0, 11);
  StreamPtr in(sOpenStream(src.data(), static_cast<int32_t>(src.size()), STREAM_READ));
  StreamPtr out(sOpenStream(nullptr, 64, STREAM_WRITE));
  CapturedMessages log;
  EXPECT_EQ(copyPackets(in.get(), out.get()), 1);
  EXPECT_NE(log.text().find("premature EOF"), std::string::npos) << log.text();
}

TEST(PacketDump, PrintsOneLineWithOptionalNames) {
  PacketHeader h{{255, 7, -2}, 40};
  TempDir dir;
  std::string path = dir.file("dump");
  FILE* f = std::fopen(path.c_str(), "w");
  dumpPacketHeader(&h, nullptr, nullptr, f);
  dumpPacketHeader(&h, "include", "seven", f);
  std::fclose(f);
  EXPECT_EQ(readFile(path),
            "Packet: tag[ M=255, m=7, v=-2 ], numBytes 40\n"
            "Packet: tag[ M=255(include), m=7(seven), v=-2 ], numBytes 40\n");
}

}  // namespace
