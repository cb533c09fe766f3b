/*
 * Lays out table descriptors in heap memory, as a fixed part followed by the file name.
 * newTableDesc fills a fixed part on the stack and passes it to addNameToTD, which allocates the
 * final block.
 */
#include "shading/table_desc.h"

#include <cstring>

#include "runtime/memory.h"

int32_t tableDescLength(const char* name) {
  const size_t bytes = size_t(kTableDescFixed) + std::strlen(name) + 1;
  // Adding 1 and clearing the low bit rounds up: a 4-character name gives 43 and then 44, a
  // 3-character name stays at 42.
  return int32_t((bytes + 1) & ~size_t{1});
}

AttrDesc* addNameToTD(const AttrDesc* desc, const char* name) {
  const int32_t length = tableDescLength(name);
  auto* d = static_cast<uint8_t*>(getBytes(uint32_t(length)));
  std::memset(d, 0, size_t(length));  // the pad byte too
  std::memcpy(d, descBytes(desc), size_t(kTableDescFixed));
  le::storeI32(d, desc_at::length, length);
  std::memcpy(d + td_at::name, name, std::strlen(name) + 1);
  return asDesc(d);
}

AttrDesc* newTableDesc(int16_t usage, uint16_t tableFlags, const float size[3], const float origin[3],
                       const char* name, int16_t link) {
  uint8_t fixed[kTableDescFixed] = {};
  // This length is provisional; addNameToTD stores the full one.
  initDescHeader(fixed, ATTR_TABLE, ATTR_OWNED, kTableDescFixed, link);
  le::storeI16(fixed, td_at::usage, usage);
  le::storeU16(fixed, td_at::tableFlags, tableFlags);
  for (int i = 0; i < 3; ++i) {
    le::storeF32(fixed, size_t(td_at::size + 4 * i), size[i]);
    le::storeF32(fixed, size_t(td_at::origin + 4 * i), origin[i]);
  }
  return addNameToTD(asDesc(fixed), name);
}
