/*
 * Moves vertex lists between streams and memory as a fixed header followed by the raw values.
 * Reading checks type, width and length before the list is built, while writing fills a zeroed
 * header and sends the stored bytes unconverted. The packet-level entry points keep their state in
 * the PacketContext, so a reader or writer must be initialised there before its first packet.
 */
#include "scene/vert_list_packets.h"

#include <array>

#include <cstring>

#include "runtime/error.h"
#include "runtime/memory.h"
#include "scene/packet_context.h"

namespace {
// header is null when the body's length is not known.
VertList* readVertList(Stream* src, const PacketHeader* header) {
  if (header != nullptr && header->numBytes < vl_at::header) {
    Error("getVertList: packet body of %lu bytes is shorter than the header\n",
          static_cast<unsigned long>(header->numBytes));
    return nullptr;
  }
  std::array<uint8_t, vl_at::header> h;
  if (fetchItem(src, h.data(), h.size()) != 0) return nullptr;  // the stream said why
  const int16_t varType = le::loadI16(h.data(), vl_at::varType);
  const int16_t varSize = le::loadI16(h.data(), vl_at::varSize);
  // Every reader of the values takes their width from the type.
  if (varTypeSize(varType) == 0) {
    Error("getVertList: unknown varType (%d)\n", varType);
    return nullptr;
  }
  if (varSize != varTypeSize(varType)) {
    Error("getVertList: varSize (%d) does not fit varType (%d)\n", varSize, varType);
    return nullptr;
  }
  const int16_t numVerts = le::loadI16(h.data(), vl_at::numVerts);
  const int16_t numVars = le::loadI16(h.data(), vl_at::numVars);
  // Illegal counts skip this check and the claim below; newVertList then reports them. For 3
  // vertices of 6 floats the body must be 74 + 3 * 6 * 4 = 146 bytes.
  if (header != nullptr && numVerts >= 0 && numVars > 0) {
    const uint64_t want = vl_at::header + uint64_t(numVerts) * uint64_t(numVars) * uint64_t(varSize);
    if (header->numBytes != want) {
      Error("getVertList: packet body of %lu bytes, the list needs %lu\n",
            static_cast<unsigned long>(header->numBytes), static_cast<unsigned long>(want));
      return nullptr;
    }
  }
  uint8_t* spool = nullptr;
  // Both counts must be positive before the casts, since -1 would become 4294967295. The largest
  // product, 32767 * 32767 * 4, still fits 32 bits.
  if (numVerts > 0 && numVars > 0 &&
      claimItem(src, uint32_t(numVerts) * uint32_t(numVars) * uint32_t(varSize), &spool) != 0)
    return nullptr;
  VertList* vl = newVertList(numVerts, numVars, varSize, varType, le::loadU16(h.data(), vl_at::flags));
  if (vl == nullptr) {
    freeBytes(spool);
    return nullptr;
  }
  for (int i = 0; i < 3; ++i) vl->aux[i] = le::loadU32(h.data(), vl_at::aux + 4 * i);
  // A spool means the values have already been consumed from the stream, so fetching here would
  // eat into the next packet.
  if (spool != nullptr) {
    std::memcpy(vl->data, spool, getVertListSize(vl));
    freeBytes(spool);
  } else if (vl->numVerts > 0 && fetchItem(src, vl->data, getVertListSize(vl)) != 0) {
    freeVertList(vl);
    return nullptr;
  }
  return vl;
}

// A stream error outranks the local result: it is returned even when failed is 0.
int streamResult(const Stream* s, int failed) {
  if (s->flags & STREAM_ERROR) return STREAM_ERROR;
  return failed != 0 ? 1 : 0;
}
}  // namespace

VertList* getVertList(Stream* src, const PacketHeader* header) { return readVertList(src, header); }

int putVertList(Stream* dst, const VertList* vl) {
  std::array<uint8_t, vl_at::header> h{};  // the bytes without meaning in a file are zero
  le::storeI16(h.data(), vl_at::varType, vl->varType);
  le::storeU16(h.data(), vl_at::flags, vl->flags);
  le::storeI16(h.data(), vl_at::numVerts, vl->numVerts);
  le::storeI16(h.data(), vl_at::numVars, vl->numVars);
  le::storeI16(h.data(), vl_at::varSize, vl->varSize);
  for (int i = 0; i < 3; ++i) le::storeU32(h.data(), vl_at::aux + 4 * i, vl->aux[i]);
  for (int i = 0; i < 2; ++i) le::storeU32(h.data(), vl_at::reserved + 4 * i, vl->reserved[i]);
  int failed = storeItem(dst, h.data(), h.size());
  // An empty list has null data and is written as its header alone.
  if (failed == 0 && vl->numVerts > 0) failed = storeItem(dst, vl->data, getVertListSize(vl));
  return streamResult(dst, failed);
}

int putVertListPac(Stream* dst, const VertList* vl, int value) {
  PacketHeader header{};
  initTag(&header.tag, PAC_VERTLIST, 0, value);
  // Counts the body only, without the packet header itself.
  header.numBytes = vl_at::header + getVertListSize(vl);
  if (putPacketHeader(dst, &header) != 0) return streamResult(dst, 1);
  return putVertList(dst, vl);
}

void initGetVL(PacketContext* ctx, VertListAction action) { restartReader(ctx->vlReader, action); }

int getVLPac(Stream* src, Stream* dst, const PacketHeader* header, PacketContext* ctx) {
  return readForAction(ctx->vlReader, [&] { return readVertList(src, header); }, dst, header, ctx);
}

// Lends the pointer without taking a reference; a caller that keeps the list must take its own.
VertList* getCurrVL(const PacketContext* ctx) { return ctx->vlReader.current; }

void freeGetVL(PacketContext* ctx) { restartReader(ctx->vlReader, VertListAction{}); }

void initPutVL(PacketContext* ctx) { restartWriter(ctx->vlWriter, 0); }

void putAllVL(PacketContext* ctx) { restartWriter(ctx->vlWriter, 1); }

// The value reaches only the write itself, so a different value alone does not get an unchanged
// list written again.
int putVLPac(PacketContext* ctx, Stream* dst, VertList* vl, int value) {
  VLWriterState& writer = ctx->vlWriter;
  return writeUnlessLast(writer.last, writer.putAll, vl, [&](VertList* v) { return putVertListPac(dst, v, value); });
}

// Leaves putAll as it was; initPutVL or putAllVL sets it for the next run.
void freePutVL(PacketContext* ctx) { dropRef(ctx->vlWriter.last); }
