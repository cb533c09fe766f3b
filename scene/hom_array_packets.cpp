/*
 * Reads and writes HomArray packets and, on top of them, facet arrays, which are the same record
 * restricted to two entry sizes. readHomArray does the reading for both, and readFacetArray adds
 * the size test. The facet reader keeps its action and current array in the PacketContext, so
 * initGetFA comes before getFAPac. All writing ends in putHomArrayPac, which sends the packet
 * header, the record header and then the entries.
 */
#include "scene/hom_array_packets.h"

#include <array>

#include <cstring>

#include "runtime/error.h"
#include "runtime/memory.h"
#include "scene/packet_context.h"

namespace {
int streamResult(const Stream* s, int failed) {
  if (s->flags & STREAM_ERROR) return STREAM_ERROR;
  return failed != 0 ? 1 : 0;
}

HomArray* readHomArray(Stream* src, const PacketHeader* header) {
  // Tested before the fetch, which would otherwise read on beyond a body that is too short.
  if (header != nullptr && header->numBytes < ha_at::header) {
    Error("getHomArray: packet body of %lu bytes is shorter than the header\n",
          static_cast<unsigned long>(header->numBytes));
    return nullptr;
  }
  std::array<uint8_t, ha_at::header> h;
  if (fetchItem(src, h.data(), h.size()) != 0) return nullptr;
  const int16_t entrySize = le::loadI16(h.data(), ha_at::entrySize);
  const int16_t numEntries = le::loadI16(h.data(), ha_at::numEntries);
  // The stored total is recomputed, never trusted.
  if (header != nullptr && numEntries >= 0 && entrySize >= 0) {
    // For 10 entries of 18 bytes the body must be 74 + 180 = 254 bytes. Negative sizes skip this
    // test and the claim below, and reach newHomArray as read.
    const uint64_t want = ha_at::header + uint64_t(numEntries) * uint64_t(entrySize);
    if (header->numBytes != want) {
      Error("getHomArray: packet body of %lu bytes, the array needs %lu\n",
            static_cast<unsigned long>(header->numBytes), static_cast<unsigned long>(want));
      return nullptr;
    }
  }
  uint8_t* spool = nullptr;
  // Both factors are positive and at most 32767, so their product fits in 32 bits. An empty array
  // claims nothing and leaves spool null.
  if (numEntries > 0 && entrySize > 0 &&
      claimItem(src, uint32_t(numEntries) * uint32_t(entrySize), &spool) != 0)
    return nullptr;
  HomArray* array = newHomArray(numEntries, entrySize, le::loadI16(h.data(), ha_at::haKind),
                                le::loadU16(h.data(), ha_at::word));
  // The claimed block has no other owner yet, so it is released before giving up.
  if (array == nullptr) {
    freeBytes(spool);
    return nullptr;
  }
  // The array already has its own data, so a claimed block is copied and freed, unlike in an
  // attribute list, which keeps it. Without a block the entries are fetched straight into data.
  if (spool != nullptr) {
    std::memcpy(array->data, spool, array->total);
    freeBytes(spool);
  } else if (array->total != 0 && fetchItem(src, array->data, array->total) != 0) {
    freeHomArray(array);
    return nullptr;
  }
  return array;
}

// Facet entries are read at fixed offsets: only the two entry sizes exist.
HomArray* readFacetArray(Stream* src, const PacketHeader* header) {
  HomArray* array = readHomArray(src, header);
  // The 18 bytes are 4 for index and kind plus seven values of 2 bytes; any other size would put
  // the fixed offsets in the wrong place.
  if (array != nullptr && array->entrySize != kFacetColorEntryBytes && array->entrySize != kFacetVarsEntryBytes) {
    Error("getFacetArray: facet entries of %d bytes (8 or 18 expected)\n", array->entrySize);
    freeHomArray(array);
    return nullptr;
  }
  return array;
}
}  // namespace

HomArray* getHomArray(Stream* src, const PacketHeader* header) { return readHomArray(src, header); }

// minor goes into the packet tag while the record carries array->haKind; the two are not compared,
// so the caller has to pass a matching kind.
int putHomArrayPac(Stream* dst, const HomArray* array, int minor, int value) {
  PacketHeader header{};
  initTag(&header.tag, PAC_HOMARRAY, minor, value);
  header.numBytes = ha_at::header + array->total;
  // Passing 1 makes sure that a failed packet header is reported as a failure even when the
  // stream's error flag is not set.
  if (putPacketHeader(dst, &header) != 0) return streamResult(dst, 1);
  std::array<uint8_t, ha_at::header> h{};
  le::storeI16(h.data(), ha_at::haKind, array->haKind);
  le::storeU16(h.data(), ha_at::word, array->word);
  le::storeI16(h.data(), ha_at::entrySize, array->entrySize);
  le::storeI16(h.data(), ha_at::numEntries, array->numEntries);
  le::storeU32(h.data(), ha_at::total, array->total);
  int failed = storeItem(dst, h.data(), h.size());
  // data is null when total is 0, so an empty array ends after its header.
  if (failed == 0 && array->total != 0) failed = storeItem(dst, array->data, array->total);
  return streamResult(dst, failed);
}

void initGetFA(PacketContext* ctx, FacetArrayAction action) { restartReader(ctx->faReader, action); }

HomArray* getFacetArray(Stream* src, const PacketHeader* header) { return readFacetArray(src, header); }

int getFAPac(Stream* src, Stream* dst, const PacketHeader* header, PacketContext* ctx) {
  return readForAction(ctx->faReader, [&] { return readFacetArray(src, header); }, dst, header, ctx);
}

HomArray* getCurrFA(const PacketContext* ctx) { return ctx->faReader.current; }

// Gives up the current array but keeps the action, so the reader can go on with the next facet
// packet; freeGetFA clears the action too.
void clearCurrFA(PacketContext* ctx) { dropRef(ctx->faReader.current); }

void freeGetFA(PacketContext* ctx) { restartReader(ctx->faReader, FacetArrayAction{}); }

// Facet arrays are written without any writer state: putFAPac writes a packet on every call, so
// there is nothing to set up or release.
void initPutFA() {}
void freePutFA() {}

int putFAPac(Stream* dst, const HomArray* array, int value) { return putFacetArrayPac(dst, array, value); }

int putFacetArrayPac(Stream* dst, const HomArray* array, int value) {
  return putHomArrayPac(dst, array, HA_FACETARRAY, value);
}
