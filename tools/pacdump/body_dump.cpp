/*
 * Maps a packet's tag to its printable names and body decoder, and supplies the fallback for
 * bodies without one. The table is scanned in order, so a facet array is met before the general
 * HomArray entry. The fallback either skips the body or prints it in hex, and consumes all of it
 * both ways.
 */
#include "tools/pacdump/body_dump.h"

#include <algorithm>

#include "tools/pacdump/record_dump.h"

namespace {
// The major sits in the tag's low byte and the minor in the next one; a mask leaves out whatever
// an entry does not care about.
constexpr uint32_t kMajorOnly = 0xff;
constexpr uint32_t kMajorMinor = 0xffff;
// A multiple of kHexPerLine, so only the last line of a body can be short.
constexpr uint32_t kHexPiece = 256;
constexpr uint32_t kHexPerLine = 16;

// More specific entries come first: the first fitting one wins.
constexpr BodyDumper kDumpers[] = {
    {makeTag(PAC_HOMARRAY, HA_FACETARRAY, 0), kMajorMinor, "HomArray", "FacetArray", dumpFacetArrayBody},
    {PAC_CAMERA, kMajorOnly, "Camera", nullptr, nullptr},
    {PAC_LIGHTLIST, kMajorOnly, "LightList", nullptr, nullptr},
    {PAC_ATTRLIST, kMajorOnly, "AttrList", nullptr, dumpAttrListBody},
    {PAC_VERTLIST, kMajorOnly, "VertList", nullptr, dumpVertListBody},
    {PAC_SIMPLEPOLYS, kMajorOnly, "SimplePolys", nullptr, dumpPolyListBody},
    {PAC_INDEXPOLYS, kMajorOnly, "IndexPolys", nullptr, dumpPolyListBody},
    {PAC_CLIPINFO, kMajorOnly, "ClipInfo", nullptr, nullptr},
    {PAC_BUMPCNT, kMajorOnly, "BumpCnt", nullptr, nullptr},
    {PAC_HOMARRAY, kMajorOnly, "HomArray", nullptr, dumpHomArrayBody},
    {PAC_INCLUDE, kMajorOnly, "include", nullptr, nullptr},
};

void hexLine(const uint8_t* bytes, uint32_t count, uint32_t offset, FILE* out) {
  std::fprintf(out, "          %6u:", offset);
  for (uint32_t i = 0; i < count; ++i) std::fprintf(out, " %02x", bytes[i]);
  // Each missing byte is worth three columns, which keeps the text column aligned: a line of 5
  // bytes gets 33 spaces.
  std::fprintf(out, "%*s  ", static_cast<int>(3 * (kHexPerLine - count)), "");
  for (uint32_t i = 0; i < count; ++i) std::fputc(bytes[i] >= 0x20 && bytes[i] < 0x7f ? bytes[i] : '.', out);
  std::fputc('\n', out);
}
}  // namespace

const BodyDumper* findBodyDumper(const PacketHeader* header) {
  uint32_t tag = tagValue(header->tag);
  for (const BodyDumper& d : kDumpers)
    if ((tag & d.mask) == d.value) return &d;
  return nullptr;
}

int dumpRawBody(Stream* src, const PacketHeader* header, const DumpOptions& options, FILE* out) {
  if (!options.hexBodies) return skipItem(src, header->numBytes);
  uint32_t done = 0;
  // A body of 600 bytes goes in pieces of 256, 256 and 88. The bytes are printed before
  // advanceStream moves past them.
  while (done < header->numBytes) {
    uint32_t piece = std::min(header->numBytes - done, kHexPiece);
    const uint8_t* bytes = fetchPtr(src, piece);
    if (bytes == nullptr) return 1;
    for (uint32_t i = 0; i < piece; i += kHexPerLine)
      hexLine(bytes + i, std::min(kHexPerLine, piece - i), done + i, out);
    advanceStream(src, piece);
    done += piece;
  }
  return 0;
}
