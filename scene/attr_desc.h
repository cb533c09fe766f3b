#pragma once
#include <cstdint>

#include "scene/stream_bytes.h"

// An attribute descriptor is a variable-length byte record, the same bytes in
// memory and in a file: type, flags, length (header included), link, then a
// body of the type's own layout. Descriptors sit at any byte offset of a
// list's buffer, so every field is loaded and stored at its offset.
struct AttrDesc;

inline constexpr int16_t ATTR_NULL = 1;
inline constexpr int16_t ATTR_SHADER = 2;
inline constexpr int16_t ATTR_LIGHT = 3;
inline constexpr int16_t ATTR_TABLE = 4;

// Descriptor flag: a separate allocation that its list frees. Clear in every
// descriptor inside a list's shared buffer and in every one read from a file.
inline constexpr uint16_t ATTR_OWNED = 0x1;

namespace desc_at {
inline constexpr int type = 0, flags = 2, length = 4, link = 8, body = 10;
}
inline constexpr int32_t kAttrDescHeader = 10;  // also the whole null descriptor

inline uint8_t* descBytes(AttrDesc* d) { return reinterpret_cast<uint8_t*>(d); }
inline const uint8_t* descBytes(const AttrDesc* d) { return reinterpret_cast<const uint8_t*>(d); }
inline AttrDesc* asDesc(uint8_t* bytes) { return reinterpret_cast<AttrDesc*>(bytes); }
inline const AttrDesc* asDesc(const uint8_t* bytes) { return reinterpret_cast<const AttrDesc*>(bytes); }

inline int16_t descType(const AttrDesc* d) { return le::loadI16(descBytes(d), desc_at::type); }
inline uint16_t descFlags(const AttrDesc* d) { return le::loadU16(descBytes(d), desc_at::flags); }
inline int32_t descLength(const AttrDesc* d) { return le::loadI32(descBytes(d), desc_at::length); }
inline int16_t descLink(const AttrDesc* d) { return le::loadI16(descBytes(d), desc_at::link); }
inline void setDescFlags(AttrDesc* d, uint16_t flags) { le::storeU16(descBytes(d), desc_at::flags, flags); }
inline void setDescLink(AttrDesc* d, int16_t link) { le::storeI16(descBytes(d), desc_at::link, link); }

// Writes the common header into the first 10 bytes at d.
inline void initDescHeader(uint8_t* d, int16_t type, uint16_t flags, int32_t length, int16_t link) {
  le::storeI16(d, desc_at::type, type);
  le::storeU16(d, desc_at::flags, flags);
  le::storeI32(d, desc_at::length, length);
  le::storeI16(d, desc_at::link, link);
}

// Types 2, 3 and 4 name another attribute of their list in link.
inline bool descHasLink(int16_t type) { return type == ATTR_SHADER || type == ATTR_LIGHT || type == ATTR_TABLE; }
