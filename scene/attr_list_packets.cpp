/*
 * Converts attribute lists between packet bytes and an AttrList whose entries point into one
 * descriptor buffer. Reading checks the announced sizes first, takes all descriptor bytes as one
 * block, then walks that block to set the entry pointers. Writing follows the entries and not the
 * buffer, so putAttrListPac recomputes descLen before any header is built from it. Reader and
 * writer state sit in the PacketContext: initGetAL and initPutAL come before the packets,
 * freeGetAL and freePutAL after them.
 */
#include "scene/attr_list_packets.h"

#include <array>

#include "runtime/error.h"
#include "runtime/memory.h"
#include "scene/packet_context.h"

namespace {
// The stream's error flag outranks the failure of a single call, so STREAM_ERROR is returned even
// when failed is 0.
int streamResult(const Stream* s, int failed) {
  if (s->flags & STREAM_ERROR) return STREAM_ERROR;
  return failed != 0 ? 1 : 0;
}

// Points the entries at the descriptors of the buffer, each starting where
// the one before ended. Every descriptor must hold its 10-byte header and
// lie inside the buffer, and together they must fill it.
bool walkDescriptors(AttrList* list) {
  // at never exceeds descLen, so the unsigned subtractions below cannot wrap. With descLen 30 and
  // lengths 10 and 20, at goes 0, 10, 30 and the final test passes; a third entry would find 0
  // bytes left and fail.
  uint32_t at = 0;
  for (int i = 0; i < list->numAttrs; ++i) {
    if (list->descLen - at < uint32_t(kAttrDescHeader)) {
      Error("getAttrList: descriptor %d starts at %lu, past the %lu bytes of descriptors\n", i,
            static_cast<unsigned long>(at), static_cast<unsigned long>(list->descLen));
      return false;
    }
    AttrDesc* d = asDesc(list->descBuf + at);
    const int32_t length = descLength(d);
    // Must precede the casts to uint32_t: a negative length would turn into a huge one, and a zero
    // length would leave at where it is.
    if (length < kAttrDescHeader) {
      Error("getAttrList: descriptor %d is shorter than its header (%ld bytes)\n", i, static_cast<long>(length));
      return false;
    }
    if (uint32_t(length) > list->descLen - at) {
      Error("getAttrList: descriptor %d (%ld bytes) runs past the %lu bytes of descriptors\n", i,
            static_cast<long>(length), static_cast<unsigned long>(list->descLen));
      return false;
    }
    // The bit is cleared in the buffer itself, so a value stored in the packet does not reach code
    // that tests it later.
    setDescFlags(d, descFlags(d) & uint16_t(~ATTR_OWNED));
    // A null descriptor still takes up its bytes, so at moves past it although the entry stays
    // null.
    list->entries[i].desc = descType(d) == ATTR_NULL ? nullptr : d;
    at += uint32_t(length);
  }
  if (at != list->descLen) {
    Error("getAttrList: descriptors take %lu of %lu bytes\n", static_cast<unsigned long>(at),
          static_cast<unsigned long>(list->descLen));
    return false;
  }
  return true;
}

AttrList* readAttrList(Stream* src, const PacketHeader* header) {
  if (header != nullptr && header->numBytes < al_at::header) {
    Error("getAttrList: packet body of %lu bytes is shorter than the header\n",
          static_cast<unsigned long>(header->numBytes));
    return nullptr;
  }
  std::array<uint8_t, al_at::header> h;
  if (fetchItem(src, h.data(), h.size()) != 0) return nullptr;
  const uint32_t descLen = le::loadU32(h.data(), al_at::descLen);
  // Summed in 64 bits, because a descLen close to 2^32 plus 58 would wrap and could match a small
  // numBytes.
  if (header != nullptr && uint64_t{header->numBytes} != al_at::header + uint64_t{descLen}) {
    Error("getAttrList: packet body of %lu bytes, the list needs %lu\n",
          static_cast<unsigned long>(header->numBytes), static_cast<unsigned long>(al_at::header + uint64_t{descLen}));
    return nullptr;
  }
  // Without a packet header this is the first bound on descLen, so it comes before any memory is
  // requested for it.
  if (descLen > maxRequestBytes()) {
    Error("getAttrList: descLen (%lu) too big\n", static_cast<unsigned long>(descLen));
    return nullptr;
  }
  uint8_t* spool = nullptr;
  // Success can still leave spool null; the bytes are then fetched below into a buffer of our own.
  // A block that is handed back becomes descBuf without a copy.
  if (claimItem(src, descLen, &spool) != 0) return nullptr;
  AttrList* list = newAttrList(le::loadI16(h.data(), al_at::numAttrs), le::loadU16(h.data(), al_at::spare1),
                               le::loadU16(h.data(), al_at::spare2));
  // Until it is stored in descBuf, the claimed block belongs to this function and has to be freed
  // here.
  if (list == nullptr) {
    freeBytes(spool);
    return nullptr;
  }
  list->descLen = descLen;
  if (spool != nullptr) {
    list->descBuf = spool;
  } else if (descLen > 0) {
    list->descBuf = static_cast<uint8_t*>(getBytes(descLen));
    if (fetchItem(src, list->descBuf, descLen) != 0) {
      freeAttrList(list);
      return nullptr;
    }
  }
  if (!walkDescriptors(list)) {
    freeAttrList(list);
    return nullptr;
  }
  return list;
}

// Written for an entry without a descriptor, so that later entries keep their index;
// walkDescriptors turns ATTR_NULL back into a null entry.
constexpr std::array<uint8_t, kAttrDescHeader> kNullDesc = {ATTR_NULL, 0, 0, 0, kAttrDescHeader, 0, 0, 0, 0xff, 0xff};
}  // namespace

AttrList* getAttrList(Stream* src, const PacketHeader* header) { return readAttrList(src, header); }

// descLen is written as stored, so it must already equal the sum of the lengths written below,
// counting 10 for each missing descriptor.
int putAttrList(Stream* dst, const AttrList* list) {
  std::array<uint8_t, al_at::header> h{};
  le::storeU16(h.data(), al_at::spare1, list->spare1);
  le::storeU16(h.data(), al_at::spare2, list->spare2);
  le::storeI16(h.data(), al_at::numAttrs, list->numAttrs);
  le::storeU32(h.data(), al_at::descLen, list->descLen);
  int failed = storeItem(dst, h.data(), h.size());
  for (int i = 0; failed == 0 && i < list->numAttrs; ++i) {
    const AttrDesc* d = list->entries[i].desc;
    failed = d != nullptr ? storeItem(dst, descBytes(d), uint32_t(descLength(d)))
                          : storeItem(dst, kNullDesc.data(), kNullDesc.size());
  }
  return streamResult(dst, failed);
}

int putAttrListPac(Stream* dst, AttrList* list, int value) {
  list->descLen = lenDescBuf(list);
  PacketHeader header{};
  initTag(&header.tag, PAC_ATTRLIST, 0, value);
  header.numBytes = al_at::header + list->descLen;
  if (putPacketHeader(dst, &header) != 0) return streamResult(dst, 1);
  return putAttrList(dst, list);
}

void initGetAL(PacketContext* ctx, AttrListAction action) { restartReader(ctx->alReader, action); }

int getALPac(Stream* src, Stream* dst, const PacketHeader* header, PacketContext* ctx) {
  return readForAction(ctx->alReader, [&] { return readAttrList(src, header); }, dst, header, ctx);
}

AttrList* getCurrAL(const PacketContext* ctx) { return ctx->alReader.current; }

void freeGetAL(PacketContext* ctx) { restartReader(ctx->alReader, AttrListAction{}); }

void initPutAL(PacketContext* ctx) { restartWriter(ctx->alWriter, 0); }

void putAllAL(PacketContext* ctx) { restartWriter(ctx->alWriter, 1); }

// value goes into the tag of the packet the lambda writes, so it has no effect when
// writeUnlessLast does not call it.
int putALPac(PacketContext* ctx, Stream* dst, AttrList* list, int value) {
  ALWriterState& writer = ctx->alWriter;
  return writeUnlessLast(writer.last, writer.putAll, list,
                         [&](AttrList* l) { return putAttrListPac(dst, l, value); });
}

// Gives up the remembered list but leaves putAll as it was.
void freePutAL(PacketContext* ctx) { dropRef(ctx->alWriter.last); }
