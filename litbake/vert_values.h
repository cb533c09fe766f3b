#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>

#include "scene/poly_list.h"
#include "scene/vert_list.h"

// Float vertex lists hold native floats; each value is moved by memcpy so
// that the byte buffer is never read through a float pointer.
inline float getVar(const VertList* vl, int vert, int slot) {
  float f;
  std::memcpy(&f, vl->data + (static_cast<size_t>(vert) * vl->numVars + slot) * sizeof(float), sizeof f);
  return f;
}
inline void setVar(VertList* vl, int vert, int slot, float f) {
  std::memcpy(vl->data + (static_cast<size_t>(vert) * vl->numVars + slot) * sizeof(float), &f, sizeof f);
}

// The vertex of entry k of a polygon: consecutive vertices for SimplePolys,
// the vertex numbers for IndexPolys. The polygon reader has checked both.
inline int polyVertex(const PolyList* pl, const PolyRec& p, int k) {
  if (pl->plType == PL_INDEX) return static_cast<const IndexPolys*>(pl)->vertNums[p.firstVert + k];
  return p.firstVert + k;
}

// Truncation toward zero that stays defined for values an int32 cannot hold.
inline int32_t truncToInt(float f) {
  if (!(std::fabs(f) < 2147483648.0f)) return 0;
  return static_cast<int32_t>(f);
}
