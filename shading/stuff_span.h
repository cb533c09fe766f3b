#pragma once
#include <cstdint>

#include "shading/passive_edge.h"
#include "shading/span.h"
#include "scene/trunc_float.h"

// Which vertex field goes into which span variable.
struct FieldToVar {
  int field;
  int var;
};

// start = the left edge's current value, delta = right minus left. Fields
// the polygon's vertices do not have leave their variables at zero.
template <int N>
void stuffVars(Span* span, const PEN* left, const PEN* right, const FieldToVar (&map)[N]) {
  const Fix1616* l = penCur(left);
  const Fix1616* r = penCur(right);
  const int fields = left->numVars < right->numVars ? left->numVars : right->numVars;
  for (const FieldToVar& m : map) {
    if (m.field >= fields) continue;
    span->start[m.var] = l[m.field];
    span->delta[m.var] = wrapSub(r[m.field], l[m.field]);
  }
}

// The integer part of a 16.16 value: its high 16 bits, signed.
constexpr int16_t intPart(Fix1616 v) { return static_cast<int16_t>(v >> 16); }

// A coefficient in a shader's own scale: trunc(k x scale + 0.5), in single
// precision, kept to 16 bits.
inline int16_t coefficient(float k, float scale) { return static_cast<int16_t>(truncFloat(k * scale + 0.5f)); }
