/*
 * Sums tinted highlights for one point. Call setupMetalS, then initMetalS, then bumpMetalS for
 * each light before reading the results; F is set by the first bump.
 */
#include "shading/metal_color.h"

namespace {
inline constexpr uint16_t kWhite88 = 0xFF00;
inline constexpr uint8_t kFullLight = 128;
}  // namespace

void setupMetalS(MetalAccumulator* m, uint8_t r, uint8_t g, uint8_t b, uint16_t ks) {
  m->inverse[0] = uint16_t(255 - r);
  m->inverse[1] = uint16_t(255 - g);
  m->inverse[2] = uint16_t(255 - b);
  m->ks = ks;
}

void initMetalS(MetalAccumulator* m) {
  m->S[0] = m->S[1] = m->S[2] = 0;
  m->firstLit = 1;
}

void bumpMetalS(MetalAccumulator* m, uint16_t c, uint16_t h, uint8_t lr, uint8_t lg, uint8_t lb) {
  if (m->firstLit) {
    // Later lights reuse F, so their c is not read.
    m->firstLit = 0;
    for (int i = 0; i < 3; ++i) {
      m->S[i] = 0;
      // For a metal byte of 155, inverse is 100: c = 0 gives white, c = 128 gives 205.0 and c =
      // 256 gives 155.0.
      m->F[i] = uint16_t(kWhite88 - uint32_t(m->inverse[i]) * c);
    }
  }
  const uint16_t k = uint16_t(((uint32_t(h) * m->ks) * 2) >> 8);
  const uint8_t light[3] = {lr, lg, lb};
  for (int i = 0; i < 3; ++i) {
    if (light[i] == 0) continue;
    const uint32_t f = light[i] >= kFullLight ? m->F[i] : (uint32_t(m->F[i]) * 2 * light[i]) >> 8;
    m->S[i] = uint16_t(m->S[i] + ((f * k) >> 16));
  }
}

void getMetalS(const MetalAccumulator* m, uint16_t* r, uint16_t* g, uint16_t* b) {
  *r = m->S[0];
  *g = m->S[1];
  *b = m->S[2];
}

void getMetalF(const MetalAccumulator* m, uint16_t* r, uint16_t* g, uint16_t* b) {
  *r = m->F[0];
  *g = m->F[1];
  *b = m->F[2];
}
