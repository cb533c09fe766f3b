#pragma once
#include <bit>
#include <cstdint>
#include <cstring>

#include "scene/trunc_float.h"
#include "shading/mul_fix1616.h"
#include "shading/span.h"

// Turns the whole-span differences of the variables into steps per pixel
// (0x10000 of x); spans of a quarter pixel or less get zero steps.
void setDeltas(Span* span, uint16_t varMask);

// Places cur at x from start, so no stepping error accumulates at the
// pixels positioned this way. The first call on a span computes its steps
// and, with textures, its footprint.
// Its first call on a span: the steps (setDeltas) and the footprint.
void setDeltasAndFootprint(Span* span, uint16_t varMask);
inline void adjustVars(Span* span, uint16_t varMask, Fix1616 x) {
  if (span->flags & STEPS_PENDING) setDeltasAndFootprint(span, varMask);
  std::memcpy(span->cur, span->start, sizeof span->cur);
  const int32_t d = wrapSub(x, span->xl);
  if (d <= 0) return;
  // Only the variables of the mask (a few of the 14) are placed.
  for (unsigned m = varMask & ((1u << kSpanVars) - 1); m != 0; m &= m - 1) {
    const int i = std::countr_zero(m);
    if (span->delta[i] != 0) span->cur[i] = wrapAdd(span->cur[i], mulFix1616(span->delta[i], d));
  }
}
