/*
 * Builds numbers from single bytes with shifts, lowest byte first, so p needs no alignment. Signed
 * and float fields go through the unsigned access of the same width and only reinterpret its bits.
 * No bound is checked: the caller must ensure that the offset plus the field's width stays inside
 * the buffer.
 */
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

// Little-endian field access for file layouts: every field is read and
// written at its byte offset, whatever the host's order or struct padding.
namespace le {
inline uint8_t loadU8(const uint8_t* p, size_t at = 0) { return p[at]; }
inline uint16_t loadU16(const uint8_t* p, size_t at = 0) {
  return static_cast<uint16_t>(p[at] | (p[at + 1] << 8));
}
inline int16_t loadI16(const uint8_t* p, size_t at = 0) {
  return static_cast<int16_t>(loadU16(p, at));
}
inline uint32_t loadU32(const uint8_t* p, size_t at = 0) {
  // Each byte is widened to unsigned before its shift; as an int, a top byte of 0x80 or more would
  // be shifted into the sign bit.
  return static_cast<uint32_t>(p[at]) | (static_cast<uint32_t>(p[at + 1]) << 8) |
         (static_cast<uint32_t>(p[at + 2]) << 16) | (static_cast<uint32_t>(p[at + 3]) << 24);
}
inline int32_t loadI32(const uint8_t* p, size_t at = 0) {
  return static_cast<int32_t>(loadU32(p, at));
}
inline float loadF32(const uint8_t* p, size_t at = 0) {
  uint32_t bits = loadU32(p, at);
  float f;
  // Copies the bit pattern without breaking the aliasing rules: 0x3f800000 becomes 1.0.
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

inline void storeU8(uint8_t* p, size_t at, uint8_t v) { p[at] = v; }
inline void storeU16(uint8_t* p, size_t at, uint16_t v) {
  p[at] = static_cast<uint8_t>(v);
  p[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void storeI16(uint8_t* p, size_t at, int16_t v) { storeU16(p, at, static_cast<uint16_t>(v)); }
inline void storeU32(uint8_t* p, size_t at, uint32_t v) {
  p[at] = static_cast<uint8_t>(v);
  p[at + 1] = static_cast<uint8_t>(v >> 8);
  p[at + 2] = static_cast<uint8_t>(v >> 16);
  p[at + 3] = static_cast<uint8_t>(v >> 24);
}
inline void storeI32(uint8_t* p, size_t at, int32_t v) { storeU32(p, at, static_cast<uint32_t>(v)); }
inline void storeF32(uint8_t* p, size_t at, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  storeU32(p, at, bits);
}
}  // namespace le
