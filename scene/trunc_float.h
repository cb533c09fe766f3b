#pragma once
#include <cstdint>

// Float to 32-bit integer, truncated toward zero. NaN and values beyond 32
// bits have no defined conversion; they are pinned so that a degenerate
// scene cannot make a conversion or the scan loop misbehave.
inline int32_t truncFloat(float f) {
  if (!(f == f)) return 0;
  if (f >= 2147483648.0f) return INT32_MAX;
  if (f <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(f);
}

// 32-bit two's-complement sums and differences: the fixed-point values wrap
// as they always did instead of being undefined on overflow.
inline int32_t wrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t wrapSub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
