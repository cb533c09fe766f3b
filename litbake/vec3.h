#pragma once
#include <cmath>

// Single-precision vector arithmetic of the vertex lighting, in the order
// the lighting formulas give.
struct Vec3 {
  float x, y, z;
};
inline float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 neg(Vec3 a) { return {-a.x, -a.y, -a.z}; }
inline Vec3 sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 scale(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline Vec3 divide(Vec3 a, float s) { return {a.x / s, a.y / s, a.z / s}; }
// A zero vector stays zero rather than becoming NaNs.
inline Vec3 normalise(Vec3 a) {
  const float len = std::sqrt(dot(a, a));
  if (len == 0.0f) return a;
  return {a.x / len, a.y / len, a.z / len};
}
