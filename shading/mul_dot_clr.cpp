/*
 * Scales y by the 16.16 factor x, held to 0..1.
 */
#include "shading/hilite_shaders.h"

int16_t mulDotColor(int32_t x, int16_t y) {
  const int32_t high = x >> 16;
  if (high > 0) return y;
  if (high < 0) return 0;
  return static_cast<int16_t>((uint32_t(x & 0xFFFF) * uint32_t(uint16_t(y))) >> 16);
}
