#pragma once
#include <cstdint>
#include <cstdio>

#include "scene/stream.h"

// The first four bytes of a packet header. As a little-endian number the tag
// is major + 256 * minor + 65536 * (uint16_t)value, so a 32-bit mask picks
// the fields to compare (0xff: major only, 0xffff: major and minor).
struct PacketTag {
  uint8_t major;
  uint8_t minor;
  int16_t value;
};

// A packet header as decoded from its 8 file bytes; packets start at even
// offsets and the body of numBytes bytes follows the header.
struct PacketHeader {
  PacketTag tag;
  uint32_t numBytes;  // body length, not counting a pad byte
};

inline constexpr uint32_t kPacketHeaderBytes = 8;

// The readers' and writers' state of one run (scene/packet_context.h).
struct PacketContext;

// Record kinds (major).
inline constexpr uint8_t PAC_CAMERA = 6;
inline constexpr uint8_t PAC_LIGHTLIST = 7;
inline constexpr uint8_t PAC_ATTRLIST = 9;
inline constexpr uint8_t PAC_VERTLIST = 10;
inline constexpr uint8_t PAC_SIMPLEPOLYS = 11;
inline constexpr uint8_t PAC_INDEXPOLYS = 12;
inline constexpr uint8_t PAC_CLIPINFO = 14;
inline constexpr uint8_t PAC_BUMPCNT = 15;
inline constexpr uint8_t PAC_HOMARRAY = 16;
inline constexpr uint8_t PAC_INCLUDE = 255;
inline constexpr uint8_t HA_FACETARRAY = 1;  // minor of the facet array HomArray

PacketTag* getTag(PacketHeader* header);
const PacketTag* getTag(const PacketHeader* header);
PacketTag* initTag(PacketTag* tag, int major, int minor, int value);
constexpr uint32_t makeTag(int major, int minor, int value) {
  return static_cast<uint32_t>(major & 0xff) | (static_cast<uint32_t>(minor & 0xff) << 8) |
         (static_cast<uint32_t>(value & 0xffff) << 16);
}
inline uint32_t tagValue(const PacketTag& tag) { return makeTag(tag.major, tag.minor, tag.value); }

// Field by field between the 8 file bytes and the decoded header.
void decodePacketHeader(const uint8_t* bytes, PacketHeader* header);
void encodePacketHeader(const PacketHeader* header, uint8_t* bytes);

// Reads the next header of src, after skipping a pad byte: 0, or 1 at the
// end of the stream (silent when it ended cleanly before the header).
int getPacketHeader(Stream* src, PacketHeader* header);
// Pads dst to an even position, then stores the 8 header bytes.
int putPacketHeader(Stream* dst, const PacketHeader* header);
// Writes a header with numBytes = n and reserves and consumes n bytes of body
// room in dst's buffer; the caller fills it before the next store on dst.
uint8_t* putSmallPacket(Stream* dst, int major, int minor, int value, uint32_t n);
// Writes an include packet: the name and its NUL.
int putPacInclude(Stream* dst, const char* name);

// Even-offset padding: the reader skips, the writer appends a zero byte.
int alignSrcStream(Stream* src);
int alignDstStream(Stream* dst);

// Copies every packet of src verbatim, includes as packets, until src ends.
int copyPackets(Stream* src, Stream* dst);

// "Packet: tag[ M=%d(name), m=%d(name), v=%d ], numBytes %ld"; names may be null.
void dumpPacketHeader(const PacketHeader* header, const char* majorName, const char* minorName,
                      FILE* file);
