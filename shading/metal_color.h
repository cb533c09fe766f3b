#pragma once
#include <cstdint>

// The metal colour accumulator: one metal point at a time sums its lights'
// highlights, tinted from white at grazing view angles towards the metal's
// colour head on. All values are 16-bit; F is 8.8 fixed point. The metal
// point method holds one for the point it shades.
struct MetalAccumulator {
  uint16_t S[3];        // highlight sums
  uint16_t F[3];        // the view-shifted colour
  uint16_t inverse[3];  // 255 minus the metal's colour
  uint16_t ks;
  uint8_t firstLit;
};

void setupMetalS(MetalAccumulator* m, uint8_t r, uint8_t g, uint8_t b, uint16_t ks);
void initMetalS(MetalAccumulator* m);
// One light's highlight h at view cosine c (x 256) in light colour l.
void bumpMetalS(MetalAccumulator* m, uint16_t c, uint16_t h, uint8_t lr, uint8_t lg, uint8_t lb);
void getMetalS(const MetalAccumulator* m, uint16_t* r, uint16_t* g, uint16_t* b);
void getMetalF(const MetalAccumulator* m, uint16_t* r, uint16_t* g, uint16_t* b);
