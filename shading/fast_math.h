#pragma once
#include <cstdint>

#include "scene/fix_point.h"

// Reciprocal square root by tangent segments. Segment i covers the 16-bit
// argument b = 128i .. 128i + 127 (b in 2.14); t1 is the intercept and t2 the
// 16.16 slope of g(b) = 524288 / sqrt(b) at the segment's right end. t3[k]
// compensates a k-bit normalising shift. Entries below 16 are never used.
inline constexpr int kInvSqrtSegments = 512;
struct InvSqrtTables {
  uint16_t t1[kInvSqrtSegments];
  uint32_t t2[kInvSqrtSegments];
  uint16_t t3[6];
};
const InvSqrtTables& invSqrtTables();

// 1/sqrt(x) in 4.12 for x in 2.30; 0 for x below 2^22.
uint16_t INVSQRT(Fix230 x);

// Dot products of many light directions against one vector (4.12), which is
// scaled to unit length when it is shorter than 1.0. One vector at a time:
// initGetDot starts a new one, and its scale is found on the first getDot.
// The caller holds the state, for the one point it shades.
struct DotState {
  int16_t v[3];     // the vector shifted left by 2: 2.14
  uint16_t factor;  // 4.12 scale to unit length
  bool factorKnown;
  bool unit;        // length 1.0 or more: used unchanged
  bool negative;    // sign of the current result
};
void initGetDot(DotState* dot, Fix412 vx, Fix412 vy, Fix412 vz);
int32_t getDot(DotState* dot, Fix214 lx, Fix214 ly, Fix214 lz);  // cosine, 4.12, sign-extended

// Replaces v by the 16.16 unit vector of its direction, kept slightly below
// 1.0 so that later 16-bit conversions cannot overflow. 1 (v unchanged) for
// the zero vector, else 0.
int Normalize1616(int32_t v[3]);
