#include "scene/trunc_float.h"
#include "shading/mul_fix1616.h"
#include "shading/span_vars.h"

namespace {
inline constexpr uint16_t kTextureVars = (1u << kVarU) | (1u << kVarV);

int32_t absWrap(int32_t v) { return v < 0 ? wrapSub(0, v) : v; }

// Turns the neighbouring line's variable into a footprint: the change of the
// texture coordinate per pixel in x plus its change per line in y.
void footprint(Span* span, int foot, int tex) {
  if (span->delta[foot] != 0)
    span->start[foot] = wrapAdd(span->start[foot], mulFix1616(span->lStep, span->delta[foot]));
  span->start[foot] = wrapAdd(absWrap(span->delta[tex]), absWrap(wrapSub(span->start[foot], span->start[tex])));
  span->delta[foot] = 0;
}
}  // namespace

void setDeltasAndFootprint(Span* span, uint16_t varMask) {
  setDeltas(span, varMask);
  if (varMask & kTextureVars) {
    footprint(span, kVarFootU, kVarU);
    footprint(span, kVarFootV, kVarV);
  }
}
