/*
 * Turns a span's whole-width differences into steps per pixel by dividing them by its width, or
 * zeroes them when it is too narrow. The footprint variables are divided by the width on the
 * neighbouring line instead. A second call on the same differences would divide them again, which
 * is what clearing STEPS_PENDING records.
 */
#include <bit>

#include "scene/trunc_float.h"
#include "shading/span_vars.h"

namespace {
// Narrower than this, a division by the width would give huge steps.
inline constexpr int64_t kMinStepWidth = 0x4000;
inline constexpr uint16_t kTextureVars = (1u << kVarU) | (1u << kVarV);
inline constexpr unsigned kAllVars = (1u << kSpanVars) - 1;
}  // namespace

void setDeltas(Span* span, uint16_t varMask) {
  const int32_t w = wrapSub(span->xr, span->xl);
  if (w > kMinStepWidth) {
    const float s = 1.0f / (static_cast<float>(w) * (1.0f / 65536.0f));
    for (unsigned m = varMask & kAllVars; m != 0; m &= m - 1) {
      const int i = std::countr_zero(m);
      // A width of 0x20000 (two pixels) gives s = 0.5, so a difference of 0x30000 becomes a step
      // of 0x18000.
      if (span->delta[i] != 0) span->delta[i] = truncFloat(static_cast<float>(span->delta[i]) * s);
    }
  } else {
    for (unsigned m = varMask & kAllVars; m != 0; m &= m - 1) span->delta[std::countr_zero(m)] = 0;
  }
  if (varMask & kTextureVars) {
    // The span's width on the neighbouring line, for the footprint.
    const int64_t w2 = (int64_t{span->xr} - span->rStep) - (int64_t{span->xl} - span->lStep);
    // The edges may cross on that line, so w2 can be negative; its sign is kept in the steps.
    if (w2 > kMinStepWidth || -w2 > kMinStepWidth) {
      const float s2 = 65536.0f / static_cast<float>(w2);
      span->delta[kVarFootU] = truncFloat(static_cast<float>(span->delta[kVarFootU]) * s2);
      span->delta[kVarFootV] = truncFloat(static_cast<float>(span->delta[kVarFootV]) * s2);
    } else {
      span->start[kVarFootU] = span->start[kVarU];
      span->start[kVarFootV] = span->start[kVarV];
      span->delta[kVarFootU] = 0;
      span->delta[kVarFootV] = 0;
    }
  }
  span->flags &= static_cast<uint16_t>(~STEPS_PENDING);
}
