#include "shading/metal_color.h"

namespace {
MetalAccumulator gMetal;
inline constexpr uint16_t kWhite88 = 0xFF00;
inline constexpr uint8_t kFullLight = 128;
}  // namespace

const MetalAccumulator& metalAccumulator() { return gMetal; }

void setupMetalS(uint8_t r, uint8_t g, uint8_t b, uint16_t ks) {
  gMetal.inverse[0] = uint16_t(255 - r);
  gMetal.inverse[1] = uint16_t(255 - g);
  gMetal.inverse[2] = uint16_t(255 - b);
  gMetal.ks = ks;
}

void initMetalS() {
  gMetal.S[0] = gMetal.S[1] = gMetal.S[2] = 0;
  gMetal.firstLit = 1;
}

void bumpMetalS(uint16_t c, uint16_t h, uint8_t lr, uint8_t lg, uint8_t lb) {
  if (gMetal.firstLit) {
    gMetal.firstLit = 0;
    for (int i = 0; i < 3; ++i) {
      gMetal.S[i] = 0;
      gMetal.F[i] = uint16_t(kWhite88 - uint32_t(gMetal.inverse[i]) * c);
    }
  }
  const uint16_t k = uint16_t(((uint32_t(h) * gMetal.ks) * 2) >> 8);
  const uint8_t light[3] = {lr, lg, lb};
  for (int i = 0; i < 3; ++i) {
    if (light[i] == 0) continue;
    const uint32_t f = light[i] >= kFullLight ? gMetal.F[i] : (uint32_t(gMetal.F[i]) * 2 * light[i]) >> 8;
    gMetal.S[i] = uint16_t(gMetal.S[i] + ((f * k) >> 16));
  }
}

void getMetalS(uint16_t* r, uint16_t* g, uint16_t* b) {
  *r = gMetal.S[0];
  *g = gMetal.S[1];
  *b = gMetal.S[2];
}

void getMetalF(uint16_t* r, uint16_t* g, uint16_t* b) {
  *r = gMetal.F[0];
  *g = gMetal.F[1];
  *b = gMetal.F[2];
}
