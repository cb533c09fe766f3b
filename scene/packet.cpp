/*
 * Reads, writes and copies packets, padding so that headers start at even stream offsets.
 * Alignment is done when the next header is read or written, not after a body, so a body of odd
 * length leaves the stream odd until then. Header bytes go through the encode and decode pair,
 * which store each field at a set offset instead of copying the struct.
 */
#include "scene/packet.h"

#include <cstring>

#include "runtime/error.h"

namespace {
namespace at {
constexpr size_t major = 0, minor = 1, value = 2, numBytes = 4;
}
}  // namespace

PacketTag* getTag(PacketHeader* header) { return &header->tag; }
const PacketTag* getTag(const PacketHeader* header) { return &header->tag; }

// Fields are cut to their width: major 263 becomes 7, and value 65535 is stored as -1.
PacketTag* initTag(PacketTag* tag, int major, int minor, int value) {
  tag->major = static_cast<uint8_t>(major);
  tag->minor = static_cast<uint8_t>(minor);
  tag->value = static_cast<int16_t>(value);
  return tag;
}

void decodePacketHeader(const uint8_t* bytes, PacketHeader* header) {
  header->tag.major = le::loadU8(bytes, at::major);
  header->tag.minor = le::loadU8(bytes, at::minor);
  header->tag.value = le::loadI16(bytes, at::value);
  header->numBytes = le::loadU32(bytes, at::numBytes);
}

// Major 7, minor 0, value 1 and 70 body bytes become 07 00 01 00 46 00 00 00.
void encodePacketHeader(const PacketHeader* header, uint8_t* bytes) {
  le::storeU8(bytes, at::major, header->tag.major);
  le::storeU8(bytes, at::minor, header->tag.minor);
  le::storeI16(bytes, at::value, header->tag.value);
  le::storeU32(bytes, at::numBytes, header->numBytes);
}

// After a 5-byte body that began at offset 8 the stream stands at 13, so one byte is skipped and
// the next header starts at 14.
int alignSrcStream(Stream* src) {
  if ((src->totBytes & 1) == 0) return 0;
  if (src->bufCnt >= 1) {
    advanceStream(src, 1);
    return 0;
  }
  if (src->flags & STREAM_STRING) {
    // A string has no pad byte after its last packet: that is its end.
    src->flags |= STREAM_EOS;
    return 0;
  }
  return seekStream(src, 1, 1) < 0 ? 1 : 0;
}

int alignDstStream(Stream* dst) {
  if ((dst->totBytes & 1) == 0) return 0;
  uint8_t* pad = storePtr(dst, 1);
  if (pad == nullptr) return 1;
  *pad = 0;
  advanceStream(dst, 1);
  return 0;
}

int getPacketHeader(Stream* src, PacketHeader* header) {
  if (alignSrcStream(src) != 0) return 1;
  const uint8_t* bytes = fetchPtr(src, kPacketHeaderBytes);
  if (bytes == nullptr) return 1;
  // Decoded before the advance, while the fetched bytes are still unconsumed in the buffer.
  decodePacketHeader(bytes, header);
  advanceStream(src, kPacketHeaderBytes);
  return 0;
}

int putPacketHeader(Stream* dst, const PacketHeader* header) {
  if (alignDstStream(dst) != 0) return 1;
  uint8_t bytes[kPacketHeaderBytes];
  encodePacketHeader(header, bytes);
  return storeItem(dst, bytes, kPacketHeaderBytes);
}

// Null can also come after the header was written, so a caller must then give up on dst as a
// packet stream.
uint8_t* putSmallPacket(Stream* dst, int major, int minor, int value, uint32_t n) {
  PacketHeader header;
  initTag(&header.tag, major, minor, value);
  header.numBytes = n;
  if (putPacketHeader(dst, &header) != 0) return nullptr;
  uint8_t* room = storePtr(dst, n);
  if (room == nullptr) return nullptr;
  advanceStream(dst, n);
  return room;
}

int putPacInclude(Stream* dst, const char* name) {
  // The NUL counts towards numBytes, so "a.pac" gives 6.
  size_t length = std::strlen(name) + 1;
  uint8_t* room = putSmallPacket(dst, 255, 0, 0, static_cast<uint32_t>(length));
  if (room == nullptr) return 1;
  std::memcpy(room, name, length);
  return 0;
}

int copyPackets(Stream* src, Stream* dst) {
  PacketHeader header;
  while (getPacketHeader(src, &header) == 0) {
    // Pad bytes are not copied: the reader skips the one in src, and the writer adds its own when
    // dst is odd.
    if (putPacketHeader(dst, &header) != 0) return 1;
    if (copyItem(src, dst, header.numBytes) != 0) return 1;
  }
  // Only a clean end before a header is the end of the packets.
  return (src->flags & STREAM_ERROR) ? 1 : 0;
}

void dumpPacketHeader(const PacketHeader* header, const char* majorName, const char* minorName,
                      FILE* file) {
  std::fprintf(file, "Packet: tag[ ");
  if (majorName != nullptr)
    std::fprintf(file, "M=%d(%s), ", header->tag.major, majorName);
  else
    std::fprintf(file, "M=%d, ", header->tag.major);
  if (minorName != nullptr)
    std::fprintf(file, "m=%d(%s), ", header->tag.minor, minorName);
  else
    std::fprintf(file, "m=%d, ", header->tag.minor);
  std::fprintf(file, "v=%d ], numBytes %ld\n", header->tag.value, static_cast<long>(header->numBytes));
}
