/*
 * Gives typed access to a mip table held as raw bytes, so the same memory serves as the file
 * record and as the working table. Getters and setters go straight to the bytes and nothing is
 * cached. No level is checked here; callers must do that first.
 */
#pragma once
#include <cstddef>
#include <cstdint>

#include "scene/stream_bytes.h"

// The mip table of a mip-map file: a 132-byte little-endian record kept in
// file layout, level i's entry at 12 + 8 * i.
inline constexpr int32_t kMipTableBytes = 132;
// Fifteen entries fill the record exactly: 12 + 15 * 8 = 132.
inline constexpr int32_t kMipMaxLevels = 15;

namespace mip_at {
constexpr size_t count = 0, scale = 2, bias = 4, dataBytes = 8, entries = 12, entrySize = 8;
constexpr size_t width = 0, height = 2, offset = 4;  // within an entry
}  // namespace mip_at

struct MipTable {
  uint8_t bytes[kMipTableBytes];
};

MipTable* newMipTable();            // zeroed
void freeMipTable(MipTable* table);  // null allowed

inline int16_t mipCount(const MipTable* t) { return le::loadI16(t->bytes, mip_at::count); }
inline int16_t mipScale(const MipTable* t) { return le::loadI16(t->bytes, mip_at::scale); }
inline int32_t mipBias(const MipTable* t) { return le::loadI32(t->bytes, mip_at::bias); }
inline int32_t mipDataBytes(const MipTable* t) { return le::loadI32(t->bytes, mip_at::dataBytes); }
// Level 2 starts at 12 + 8 * 2 = 28, which puts its width at 28, its height at 30 and its offset
// at 32.
inline size_t mipEntryAt(int32_t level) {
  return mip_at::entries + mip_at::entrySize * static_cast<size_t>(level);
}
// level must be 0 to 14.
inline int16_t mipWidth(const MipTable* t, int32_t level) {
  return le::loadI16(t->bytes, mipEntryAt(level) + mip_at::width);
}
inline int16_t mipHeight(const MipTable* t, int32_t level) {
  return le::loadI16(t->bytes, mipEntryAt(level) + mip_at::height);
}
inline int32_t mipOffset(const MipTable* t, int32_t level) {
  return le::loadI32(t->bytes, mipEntryAt(level) + mip_at::offset);
}

inline void setMipCount(MipTable* t, int16_t v) { le::storeI16(t->bytes, mip_at::count, v); }
inline void setMipScale(MipTable* t, int16_t v) { le::storeI16(t->bytes, mip_at::scale, v); }
inline void setMipBias(MipTable* t, int32_t v) { le::storeI32(t->bytes, mip_at::bias, v); }
inline void setMipDataBytes(MipTable* t, int32_t v) { le::storeI32(t->bytes, mip_at::dataBytes, v); }
// Changes the entry alone; the count and the total of data bytes have to be set separately.
inline void setMipEntry(MipTable* t, int32_t level, int16_t width, int16_t height, int32_t offset) {
  size_t at = mipEntryAt(level);
  le::storeI16(t->bytes, at + mip_at::width, width);
  le::storeI16(t->bytes, at + mip_at::height, height);
  le::storeI32(t->bytes, at + mip_at::offset, offset);
}
