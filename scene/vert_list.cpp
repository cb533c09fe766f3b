#include "scene/vert_list.h"

#include <cstring>

#include "runtime/error.h"
#include "runtime/memory.h"
#include "scene/stream_bytes.h"
#include "scene/trunc_float.h"

namespace {
// The body, with its 74-byte header, must fit a packet on a signed 32-bit stream.
constexpr uint64_t kMaxVertListBytes = 0x7fffffff - 74;
}  // namespace

int16_t varTypeSize(int16_t varType) {
  switch (varType) {
    case VL_FIXED:
    case VL_FLOAT: return 4;
    case VL_SHORT: return 2;
    default: return 0;
  }
}

VertList* newVertList(int16_t numVerts, int16_t numVars, int16_t varSize, int16_t varType, uint16_t flags) {
  if (numVerts < 0 || numVars <= 0 || varSize <= 0) {
    Error("newVertList: illegal numVerts (%d), ", numVerts);
    Error("numVars (%d), or varSize (%d)\n", numVars, varSize);
    return nullptr;
  }
  const uint64_t size = uint64_t(numVerts) * uint64_t(numVars) * uint64_t(varSize);
  if (size > kMaxVertListBytes) {
    Error("newVertList: list too big (%ld bytes)\n", static_cast<long>(size));
    return nullptr;
  }
  VertList* vl = newObjectOf<VertList>(freeVertList);
  vl->varType = varType;
  vl->flags = numVars <= 4 ? uint16_t(flags | VL_FEW_VARS) : flags;
  vl->numVerts = numVerts;
  vl->numVars = numVars;
  vl->varSize = varSize;
  if (numVerts > 0) vl->data = static_cast<uint8_t*>(getBytes(static_cast<uint32_t>(size)));
  return vl;
}

void freeVertList(Object* object) {
  auto* vl = static_cast<VertList*>(object);
  freeBytes(vl->data);
  freeBytes(vl);
}

uint32_t getVertListSize(const VertList* vl) {
  return uint32_t(vl->numVerts) * uint32_t(vl->numVars) * uint32_t(vl->varSize);
}

int32_t fastFix(const float* f) {
  uint32_t b;
  std::memcpy(&b, f, sizeof b);
  if (b == 0) return 0;
  const uint32_t m = (b & 0x7fffff) | 0x800000;
  const int e = int((b >> 23) & 0xff);
  const int s = 134 - e;
  uint32_t v;
  if (s < 0) {
    v = -s < 32 ? m << -s : 0;  // the low 32 bits: large values wrap, as they always did
  } else if (s > 23) {
    v = 0;
  } else {
    v = m >> s;
  }
  if (b & 0x80000000u) v = 0u - v;
  return static_cast<int32_t>(v);
}

namespace {
// One number per (from, to) pair of types, for the dispatch below.
int conversionOf(int from, int to) { return from * 16 + to; }
}  // namespace

int convVertList(VertList* vl, int newType) {
  newType &= 0xff;
  const int oldType = vl->varType;
  if (oldType == newType) return 0;
  const int16_t newSize = varTypeSize(int16_t(newType));
  const int conv = conversionOf(oldType, newType);
  if (newSize == 0 || conv == conversionOf(VL_SHORT, VL_FIXED) || varTypeSize(vl->varType) == 0) {
    Error("convVertList: unknown conversion (%d -> %d)\n", oldType, newType);
    return 1;
  }
  // A list read from a damaged file may claim a width its type does not have.
  if (vl->varSize != varTypeSize(vl->varType)) {
    Error("convVertList: varSize (%d) does not fit varType (%d)\n", vl->varSize, oldType);
    return 1;
  }
  const uint32_t n = uint32_t(vl->numVerts) * uint32_t(vl->numVars);
  uint8_t* p = vl->data;
  if (conv == conversionOf(VL_FIXED, VL_FLOAT)) {
    for (uint32_t i = 0; i < n; ++i) le::storeF32(p, 4 * i, float(le::loadI32(p, 4 * i)) * (1.0f / 65536.0f));
  } else if (conv == conversionOf(VL_FLOAT, VL_FIXED)) {
    for (uint32_t i = 0; i < n; ++i) {
      const float f = le::loadF32(p, 4 * i);
      le::storeI32(p, 4 * i, fastFix(&f));
    }
  } else if (conv == conversionOf(VL_FLOAT, VL_SHORT)) {
    // Packed toward the front: slot i is written after slots up to 2i were read.
    for (uint32_t i = 0; i < n; ++i) le::storeI16(p, 2 * i, int16_t(truncFloat(le::loadF32(p, 4 * i))));
  } else if (conv == conversionOf(VL_FIXED, VL_SHORT)) {
    for (uint32_t i = 0; i < n; ++i) le::storeI16(p, 2 * i, int16_t(le::loadI32(p, 4 * i) >> 16));
  } else {  // VL_SHORT -> VL_FLOAT widens into new storage
    uint8_t* wide = n > 0 ? static_cast<uint8_t*>(getBytes(4 * n)) : nullptr;
    for (uint32_t i = 0; i < n; ++i) le::storeF32(wide, 4 * i, float(le::loadI16(p, 2 * i)));
    freeBytes(p);
    vl->data = wide;
  }
  vl->varType = int16_t(newType);
  vl->varSize = newSize;
  return 0;
}
