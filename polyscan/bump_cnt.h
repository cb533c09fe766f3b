#pragma once
#include <cstdint>

#include "runtime/object.h"
#include "scene/packet.h"

// Reserves polygon identifiers without adding polygons. Packet body (major
// 15): 8 header bytes not significant, then a 32-bit count.
struct BumpCnt : Object {
  int32_t count;  // the low 16 bits, signed, are used
};

namespace bc_at {
inline constexpr uint32_t count = 8, size = 12;
}

BumpCnt* newBumpCnt();
void freeBumpCnt(Object* bumpCnt);
BumpCnt* getBumpCntPac(Stream* src);  // one body; null when it cannot be read

// Packet action (major 15). 0, or 1 when the body cannot be read.
int bumpCntPac(Stream* src, Stream* dst, const PacketHeader* header, void* frame);
