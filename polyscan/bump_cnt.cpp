/*
 * Handles the packet that advances the frame's polygon identifier: the body is read into a
 * short-lived BumpCnt, its count is applied to polyID, and the object is freed before returning.
 */
#include "polyscan/bump_cnt.h"

#include "polyscan/frame.h"
#include "polyscan/poly_id.h"
#include "runtime/error.h"
#include "scene/stream_bytes.h"

BumpCnt* newBumpCnt() { return newObjectOf<BumpCnt>(freeBumpCnt); }

void freeBumpCnt(Object* bumpCnt) { freeObject(bumpCnt); }

BumpCnt* getBumpCntPac(Stream* src) {
  uint8_t b[bc_at::size];
  if (fetchItem(src, b, bc_at::size) != 0) return nullptr;
  BumpCnt* bc = newBumpCnt();
  bc->count = le::loadI32(b, bc_at::count);
  return bc;
}

int bumpCntPac(Stream* src, Stream*, const PacketHeader* header, void* frame) {
  if (header->numBytes < bc_at::size) {
    Error("bumpCntPac: packet body of %lu bytes, %lu expected\n", static_cast<unsigned long>(header->numBytes),
          static_cast<unsigned long>(bc_at::size));
    return 1;
  }
  BumpCnt* bc = getBumpCntPac(src);
  // Bytes beyond the known body are skipped to leave the stream at the packet's end; if that
  // fails, polyID stays unchanged.
  if (bc == nullptr || (header->numBytes > bc_at::size && skipItem(src, header->numBytes - bc_at::size) != 0)) {
    Error("bumpCntPac: cannot read the bump count\n");
    if (bc != nullptr) freeBumpCnt(bc);
    return 1;
  }
  // 65537 advances by 1, and 65535 is taken as -1.
  bumpGlobalPolyID(&static_cast<Frame*>(frame)->polyID, static_cast<int16_t>(bc->count & 0xffff));
  freeBumpCnt(bc);
  return 0;
}
