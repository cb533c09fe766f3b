#pragma once
#include <cstdint>

#include "scene/fix_point.h"

struct Shader;

inline constexpr int kSpanVars = 14;

// Span flags.
inline constexpr uint16_t STEPS_PENDING = 0x01;  // delta still holds whole-span differences
inline constexpr uint16_t RX_STALE = 0x04;       // predecessor in depth order changed
inline constexpr uint16_t OPAQUE = 0x20;         // shader colour alpha is 255
inline constexpr uint16_t SHADOW_VOL = 0x40;     // face of a shadow volume: counted, never drawn

// Span variables with a fixed meaning.
inline constexpr int kVarX = 6, kVarY = 7, kVarZ = 8, kVarU = 9, kVarV = 10, kVarFootU = 11,
                     kVarFootV = 12;

// One polygon's interval on one scan line (SpanMgr pool item).
struct Span {
  Span* next;  // the sweep's depth-sorted list
  Span* prev;
  uint16_t flags;
  int32_t lastField;  // vertex fields of the polygon minus one
  int16_t facet[7];   // the polygon's facet record
  Fix1616 xl, xr;
  int32_t zRight;     // depth at xr
  Fix1616 lStep, rStep;  // x change per scan line of the left and right edge
  Fix1616 rx;  // x up to which the span keeps its place in the depth order
  int32_t z;   // depth at the sweep position
  int32_t dz;  // depth change per pixel
  int32_t start[kSpanVars];
  int32_t delta[kSpanVars];
  Shader* shader;  // no reference of its own: the edges hold one
  int32_t cur[kSpanVars];
  float dzdx;  // depth change per 16.16 unit of x
};

// The 14 facet bytes hold a colour in their first four.
inline void facetColour(const int16_t facet[7], uint8_t out[4]) {
  out[0] = static_cast<uint8_t>(facet[0] & 0xff);
  out[1] = static_cast<uint8_t>((facet[0] >> 8) & 0xff);
  out[2] = static_cast<uint8_t>(facet[1] & 0xff);
  out[3] = static_cast<uint8_t>((facet[1] >> 8) & 0xff);
}
