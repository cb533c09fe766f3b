/*
 * Converts polygon lists between packet bytes and memory. On input, getPLPac chooses a reader by
 * the packet's major type, binds the result to the context's current lists, checks its vertex
 * references and hands it to the action set by initGetPL. On output, putPLPac writes the bound
 * lists ahead of the polygon list, because the reading side binds whatever is current when the
 * polygon packet arrives.
 */
#include "scene/poly_list_packets.h"

#include <array>

#include "runtime/error.h"
#include "runtime/memory.h"
#include "scene/attr_list_packets.h"
#include "scene/hom_array_packets.h"
#include "scene/packet_context.h"
#include "scene/vert_list_packets.h"

namespace {
// fetchPolys reads file records straight into the PolyRec array, so both must have the same size.
static_assert(sizeof(PolyRec) == kPolyRecBytes);

// A stream error takes precedence over the plain failure code, and is reported even when failed is
// 0.
int streamResult(const Stream* s, int failed) {
  if (s->flags & STREAM_ERROR) return STREAM_ERROR;
  return failed != 0 ? 1 : 0;
}

// Checked before the fixed header is fetched, which would otherwise run on into the next packet.
// Without a packet header there is no size to compare, and the check passes.
bool bodyIsShort(const PacketHeader* header, uint32_t headerBytes, const char* who) {
  if (header == nullptr || header->numBytes >= headerBytes) return false;
  Error("%s: packet body of %lu bytes is shorter than the header\n", who,
        static_cast<unsigned long>(header->numBytes));
  return true;
}

// The size must be exact so that the stream ends up at the next packet header. Two simple polygons
// need 94 + 2 * 8 = 110 bytes; 109 and 111 are both refused.
bool bodyFits(const PacketHeader* header, uint64_t want, const char* who) {
  if (header == nullptr || header->numBytes == want) return true;
  Error("%s: packet body of %lu bytes, the list needs %lu\n", who, static_cast<unsigned long>(header->numBytes),
        static_cast<unsigned long>(want));
  return false;
}

// The records arrive in one transfer and are decoded in place.
int fetchPolys(Stream* src, PolyList* list) {
  if (list->numPolys <= 0) return 0;
  auto* bytes = reinterpret_cast<uint8_t*>(list->polys);
  if (fetchItem(src, bytes, uint32_t(list->numPolys) * kPolyRecBytes) != 0) return 1;
  for (int i = 0; i < list->numPolys; ++i) {
    const uint8_t* r = bytes + i * kPolyRecBytes;
    // The whole record is decoded into a temporary first, since r and polys[i] are the same eight
    // bytes.
    const PolyRec rec{le::loadI16(r, poly_at::polyID), le::loadI16(r, poly_at::attrIndex),
                      le::loadI16(r, poly_at::vertCnt), le::loadI16(r, poly_at::firstVert)};
    list->polys[i] = rec;
  }
  return 0;
}

int storePolys(Stream* dst, const PolyList* list) {
  if (list->numPolys <= 0) return 0;
  const uint32_t n = uint32_t(list->numPolys) * kPolyRecBytes;
  // Encoded into a separate buffer, because the list is const and must stay usable after the
  // write.
  auto* bytes = static_cast<uint8_t*>(getBytes(n));
  for (int i = 0; i < list->numPolys; ++i) {
    uint8_t* r = bytes + i * kPolyRecBytes;
    const PolyRec& p = list->polys[i];
    le::storeI16(r, poly_at::polyID, p.polyID);
    le::storeI16(r, poly_at::attrIndex, p.attrIndex);
    le::storeI16(r, poly_at::vertCnt, p.vertCnt);
    le::storeI16(r, poly_at::firstVert, p.firstVert);
  }
  const int failed = storeItem(dst, bytes, n);
  freeBytes(bytes);
  return failed;
}

// Writes only the fields it knows; callers pass a zeroed array so that the gaps go out as zeros.
// The readers take the list kind from the packet's major type, not from plType, and do not load
// idOffset.
void encodeCommonHeader(const PolyList* list, uint8_t* h) {
  le::storeI16(h, pl_at::plType, list->plType);
  le::storeU16(h, pl_at::flags, list->flags);
  le::storeI16(h, pl_at::numPolys, list->numPolys);
  le::storeI16(h, pl_at::numIDs, list->numIDs);
  le::storeI32(h, pl_at::idOffset, list->idOffset);
  le::storeF32(h, pl_at::auxFloat, list->auxFloat);
}

SimplePolys* readSimplePolys(Stream* src, const PacketHeader* header) {
  if (bodyIsShort(header, pl_at::simpleHeader, "getSimplePolys")) return nullptr;
  std::array<uint8_t, pl_at::simpleHeader> h;
  if (fetchItem(src, h.data(), h.size()) != 0) return nullptr;
  const int16_t numPolys = le::loadI16(h.data(), pl_at::numPolys);
  // A negative count skips the size check, where the cast would make it huge, and is left for
  // newSimplePolys to refuse with its own message.
  if (numPolys >= 0 && !bodyFits(header, pl_at::simpleHeader + uint64_t(numPolys) * kPolyRecBytes, "getSimplePolys"))
    return nullptr;
  SimplePolys* list = newSimplePolys(numPolys, le::loadI16(h.data(), pl_at::numIDs), le::loadU16(h.data(), pl_at::flags));
  if (list == nullptr) return nullptr;
  list->auxFloat = le::loadF32(h.data(), pl_at::auxFloat);
  if (fetchPolys(src, list) != 0) {
    // Freed directly: nobody holds a reference yet and nothing is bound.
    freeSimplePolys(list);
    return nullptr;
  }
  return list;
}

IndexPolys* readIndexPolys(Stream* src, const PacketHeader* header) {
  if (bodyIsShort(header, pl_at::indexHeader, "getIndexPolys")) return nullptr;
  std::array<uint8_t, pl_at::indexHeader> h;
  if (fetchItem(src, h.data(), h.size()) != 0) return nullptr;
  const int16_t numPolys = le::loadI16(h.data(), pl_at::numPolys);
  const int16_t numVertNums = le::loadI16(h.data(), pl_at::numVertNums);
  // One triangle with four vertex numbers needs 100 + 8 + 4 * 2 = 116 bytes. Negative counts go on
  // to newIndexPolys, which reports them.
  if (numPolys >= 0 && numVertNums >= 0 &&
      !bodyFits(header, pl_at::indexHeader + uint64_t(numPolys) * kPolyRecBytes + uint64_t(numVertNums) * 2,
                "getIndexPolys"))
    return nullptr;
  IndexPolys* list = newIndexPolys(numPolys, numVertNums, le::loadI16(h.data(), pl_at::numIDs),
                                   le::loadU16(h.data(), pl_at::flags));
  if (list == nullptr) return nullptr;
  list->auxFloat = le::loadF32(h.data(), pl_at::auxFloat);
  int failed = fetchPolys(src, list);
  if (failed == 0 && numVertNums > 0) {
    auto* bytes = reinterpret_cast<uint8_t*>(list->vertNums);
    failed = fetchItem(src, bytes, uint32_t(numVertNums) * 2);
    // Decoded in place like the records; the test of failed keeps bytes that never arrived from
    // being decoded.
    for (int i = 0; failed == 0 && i < numVertNums; ++i) list->vertNums[i] = le::loadI16(bytes, 2 * i);
  }
  if (failed != 0) {
    freeIndexPolys(list);
    return nullptr;
  }
  return list;
}

// Every vertex a polygon names must exist: the intake reads them unchecked.
bool polysInRange(const PolyList* list) {
  // The list must be bound by now, as the vertex count comes from its vertex list.
  const int numVerts = list->vertList->numVerts;
  const auto* ip = list->plType == PL_INDEX ? static_cast<const IndexPolys*>(list) : nullptr;
  for (int i = 0; i < list->numPolys; ++i) {
    const PolyRec& p = list->polys[i];
    // An empty polygon names no vertices, so its firstVert is not looked at.
    if (p.vertCnt <= 0) continue;
    // A simple polygon's run indexes the vertices themselves. An indexed one runs through
    // vertNums, so there the run is checked first and then each number in it.
    const int limit = ip != nullptr ? ip->numVertNums : numVerts;
    // The 16-bit operands are added as int, so the sum cannot wrap. A triangle with firstVert 4
    // and vertCnt 4 uses entries 4 to 7: it fits a limit of 8 but not 7.
    if (p.firstVert < 0 || p.firstVert + p.vertCnt > limit) {
      Error("getPLPac: polygon %d uses entries %d to %d of %d\n", i, p.firstVert, p.firstVert + p.vertCnt - 1, limit);
      return false;
    }
    if (ip == nullptr) continue;
    for (int k = p.firstVert; k < p.firstVert + p.vertCnt; ++k) {
      if (ip->vertNums[k] < 0 || ip->vertNums[k] >= numVerts) {
        Error("getPLPac: polygon %d uses vertex %d of %d\n", i, ip->vertNums[k], numVerts);
        return false;
      }
    }
  }
  return true;
}
}  // namespace

SimplePolys* getSimplePolys(Stream* src, const PacketHeader* header) { return readSimplePolys(src, header); }
IndexPolys* getIndexPolys(Stream* src, const PacketHeader* header) { return readIndexPolys(src, header); }

int putSimplePolys(Stream* dst, const SimplePolys* list) {
  std::array<uint8_t, pl_at::simpleHeader> h{};
  encodeCommonHeader(list, h.data());
  int failed = storeItem(dst, h.data(), h.size());
  if (failed == 0) failed = storePolys(dst, list);
  return streamResult(dst, failed);
}

int putIndexPolys(Stream* dst, const IndexPolys* list) {
  std::array<uint8_t, pl_at::indexHeader> h{};
  encodeCommonHeader(list, h.data());
  le::storeI16(h.data(), pl_at::numVertNums, list->numVertNums);
  int failed = storeItem(dst, h.data(), h.size());
  if (failed == 0) failed = storePolys(dst, list);
  if (failed == 0 && list->numVertNums > 0) {
    const uint32_t n = uint32_t(list->numVertNums) * 2;
    auto* bytes = static_cast<uint8_t*>(getBytes(n));
    for (int i = 0; i < list->numVertNums; ++i) le::storeI16(bytes, 2 * i, list->vertNums[i]);
    failed = storeItem(dst, bytes, n);
    freeBytes(bytes);
  }
  return streamResult(dst, failed);
}

// numBytes goes out before the body, so it is worked out here from the counts and must agree with
// what the put functions write. Counts of zero or less add nothing in either place.
int putPolyListPac(Stream* dst, const PolyList* list, int value) {
  PacketHeader header{};
  const uint32_t records = uint32_t(list->numPolys > 0 ? list->numPolys : 0) * kPolyRecBytes;
  if (list->plType == PL_SIMPLE) {
    initTag(&header.tag, PAC_SIMPLEPOLYS, 0, value);
    header.numBytes = pl_at::simpleHeader + records;
    if (putPacketHeader(dst, &header) != 0) return streamResult(dst, 1);
    return putSimplePolys(dst, static_cast<const SimplePolys*>(list));
  }
  if (list->plType == PL_INDEX) {
    const auto* ip = static_cast<const IndexPolys*>(list);
    initTag(&header.tag, PAC_INDEXPOLYS, 0, value);
    header.numBytes = pl_at::indexHeader + records + uint32_t(ip->numVertNums > 0 ? ip->numVertNums : 0) * 2;
    if (putPacketHeader(dst, &header) != 0) return streamResult(dst, 1);
    return putIndexPolys(dst, ip);
  }
  Error("putPolyListPac: unsupported PolyList type (%d)\n", list->plType);
  return 1;
}

// The action is kept in the context, so it has to be set for each context that reads polygon
// lists.
void initGetPL(PacketContext* ctx, PolyListAction action) { ctx->plReader.action = action; }
void freeGetPL(PacketContext* ctx) { ctx->plReader.action = nullptr; }

int getPLPac(Stream* src, Stream* dst, const PacketHeader* header, PacketContext* ctx) {
  PolyList* list = nullptr;
  if (header->tag.major == PAC_SIMPLEPOLYS) {
    list = readSimplePolys(src, header);
  } else if (header->tag.major == PAC_INDEXPOLYS) {
    list = readIndexPolys(src, header);
  } else {
    Error("getPLPac: WARNING bad major type (%d)\n", header->tag.major);
    // Skipping the body leaves the stream at the next header, so the run can go on after the
    // warning.
    return skipItem(src, header->numBytes);
  }
  if (list == nullptr) return 1;
  // Binding comes first because polysInRange reads the bound vertex list. On failure freeMth also
  // releases whatever was bound.
  if (bindListsToPL(list, getCurrAL(ctx), getCurrVL(ctx), getCurrFA(ctx)) != 0 || !polysInRange(list)) {
    list->freeMth(list);
    return 1;
  }
  // A facet array belongs to the one polygon list after it; attribute and
  // vertex lists stay current.
  clearCurrFA(ctx);
  if (ctx->plReader.action == nullptr) {
    Error("getPLPac: no polygon list action\n");
    list->freeMth(list);
    return 1;
  }
  // The list passes to the action, which may already have freed it on return, so it must not be
  // touched afterwards.
  return ctx->plReader.action(list, dst, header, ctx);
}

void initPutPL() {}
void freePutPL() {}

int putPLPac(PacketContext* ctx, Stream* dst, PolyList* list, int value) {
  if (list->attrList == nullptr || list->vertList == nullptr) {
    Error("putPLPac: polygon list is not bound to an attribute and a vertex list\n");
    return 1;
  }
  // Written for every list that has one, without asking ctx, since getPLPac drops the current
  // facet array after a single polygon list. The attribute and vertex lists stay current there, so
  // their writers get ctx and can leave out a repeat.
  if (list->facetArray != nullptr && putFAPac(dst, list->facetArray, value) != 0) return 1;
  if (putALPac(ctx, dst, list->attrList, value) != 0) return 1;
  if (putVLPac(ctx, dst, list->vertList, value) != 0) return 1;
  return putPolyListPac(dst, list, value);
}
