#pragma once
#include <cstdint>

// The built-in highlight falloff, indexed by the angle between a reflection
// vector and a light: non-increasing from 255 down to 1.
inline constexpr int16_t defHiLiteTblLen = 1515;
extern const uint8_t HIGHLITETAB1[defHiLiteTblLen];
