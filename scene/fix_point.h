#pragma once
#include <cstdint>

// The fixed-point formats of the scene records and the shading code. Every
// float-to-integer conversion truncates toward zero.
using Fix1616 = int32_t;  // positions, span variables, coverages
inline constexpr Fix1616 kOne1616 = 0x10000;

using Fix412 = int16_t;   // normals, reflection vectors, cosines
inline constexpr Fix412 kOne412 = 0x1000;

// Light directions. A distinct type, so that a 4.12 normal cannot be passed
// where a 2.14 direction is expected: both are 16 bits wide.
enum class Fix214 : int16_t {};
inline constexpr int16_t kOne214 = 0x4000;
constexpr int16_t raw(Fix214 v) { return static_cast<int16_t>(v); }

using Fix230 = uint32_t;  // squared lengths
inline constexpr Fix230 kOne230 = 0x40000000;
