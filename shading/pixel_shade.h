#pragma once
#include <cstdint>

#include "scene/fix_point.h"

// One shaded piece of a scan line: its colour, the transmission colour of
// the surface (tints what lies behind a non-opaque surface) and its width.
struct PixelShade {
  uint8_t colour[4];  // R, G, B, A; A is opacity
  uint8_t filter[4];
  Fix1616 coverage;   // 0x10000 = one whole pixel
};

// At most this many pieces come out of one shading call; longer intervals
// are shaded in chunks.
inline constexpr int kMaxPieces = 32;

// The pixel partition of the interval being shaded.
struct SpanParts {
  uint16_t xlFrac;
  uint16_t xrFrac;    // 0xFFFF when xr lies on a pixel boundary
  int16_t firstFull;
  int16_t lastFull;
  int32_t firstCov;
  int32_t lastCov;
  int16_t nMid;       // whole pixels between the two partial ones
  int16_t nPix;       // records the interval yields
  Fix1616 width;
  Fix1616 firstX;     // sample positions
  Fix1616 midX;
  Fix1616 lastX;
  int16_t hasFirst;
  int16_t hasLast;
};
