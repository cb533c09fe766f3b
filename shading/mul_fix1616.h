#pragma once
#include <cstdint>

#include "scene/fix_point.h"

// a*b/65536 from the exact 64-bit product, truncated toward zero, low 32 bits
// kept. A plain >> 16 would round negative products toward minus infinity.
constexpr Fix1616 mulFix1616(Fix1616 a, Fix1616 b) {
  return static_cast<int32_t>(int64_t{a} * b / kOne1616);
}
static_assert(mulFix1616(0x18000, 0x20000) == 0x30000);
static_assert(mulFix1616(-0x18000, 0x10001) == -0x18001);
