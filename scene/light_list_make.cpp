/*
 * Builds a light list from command-line specs, together with the attribute and vertex lists it is
 * bound to. makeLightList counts the tables first because the attribute list gets its size when it
 * is created, then fills a light descriptor, a light entry and a vertex per spec, all at the same
 * index. Table descriptors follow the last light descriptor, in the order of the lights that use
 * them.
 */
#include <cstring>

#include "runtime/error.h"
#include "runtime/memory.h"
#include "scene/light_list.h"

namespace {
// Table descriptor of a command-line spot light: usage, no flags, zero size
// and origin, the file name NUL-terminated and padded to an even length.
namespace td_at {
constexpr int usage = 10, tableFlags = 12, size = 14, origin = 26, name = 38;
}

AttrDesc* newSpotTableDesc(int16_t usage, const char* name) {
  const size_t nameBytes = std::strlen(name) + 1;
  if (nameBytes > size_t(INT16_MAX)) {
    Error("makeLightList: table name of %lu bytes too long\n", static_cast<unsigned long>(nameBytes));
    return nullptr;
  }
  // Adding 1 and clearing the low bit rounds up to even: the name "spot" takes 5 bytes, 38 + 5 =
  // 43, and the length becomes 44.
  const auto length = int32_t((size_t(td_at::name) + nameBytes + 1) & ~size_t{1});
  auto* d = static_cast<uint8_t*>(getBytes(uint32_t(length)));
  std::memset(d, 0, size_t(length));
  initDescHeader(d, ATTR_TABLE, ATTR_OWNED, length, -1);
  le::storeI16(d, td_at::usage, usage);
  le::storeI16(d, td_at::tableFlags, 0);
  for (int i = 0; i < 3; ++i) {
    le::storeF32(d, size_t(td_at::size + 4 * i), 0.0f);
    le::storeF32(d, size_t(td_at::origin + 4 * i), 0.0f);
  }
  std::memcpy(d + td_at::name, name, nameBytes);
  return asDesc(d);
}

void storeLightVertex(VertList* vl, int i, const LightSpec& s) {
  const float v[kLightVertVars] = {s.pos[0], s.pos[1], s.dir[0], s.dir[1], s.pos[2], s.dir[2]};
  // Light 2 starts at byte 4 * (2 * 6) = 48, so its dx, slot 2, lands at 56.
  for (int f = 0; f < kLightVertVars; ++f) le::storeF32(vl->data, size_t(4 * (i * kLightVertVars + f)), v[f]);
}
}  // namespace

LightList* makeLightList(int16_t count, const LightSpec* specs) {
  if (count < 0) {
    Error("makeLightList: illegal light count (%d)\n", count);
    return nullptr;
  }
  int tables = 0;
  for (int i = 0; i < count; ++i)
    if (specs[i].tableName != nullptr) ++tables;
  // Links and attrIndex are int16_t, so lights and tables together must fit one.
  if (count + tables > INT16_MAX) {
    Error("makeLightList: too many lights (%d)\n", count);
    return nullptr;
  }
  // The Refs drop what is made here; the light list keeps its own references.
  Ref<AttrList> al(newAttrList(int16_t(count + tables), 0, 0));
  Ref<VertList> vl(newVertList(count, kLightVertVars, 4, VL_FLOAT, 0));
  LightList* ll = newLightList(count, 0, 0);
  if (ll == nullptr) return nullptr;
  if (!al || !vl || bindListsToLL(ll, al.get(), vl.get()) != 0) {
    freeLightList(ll);
    return nullptr;
  }
  int16_t nextTable = count;
  for (int16_t i = 0; i < count; ++i) {
    const LightSpec& s = specs[i];
    // With 3 lights of which 0 and 2 have tables, the list has 5 entries: light 0 links to 3 and
    // light 2 to 4.
    const int16_t link = s.tableName != nullptr ? nextTable++ : int16_t(-1);
    al->entries[i].desc = newLightDesc(s.colour, 1.0f, link);
    if (link != -1) {
      al->entries[link].desc = newSpotTableDesc(s.tableType, s.tableName);
      if (al->entries[link].desc == nullptr) {
        freeLightList(ll);
        return nullptr;
      }
    }
    ll->lights[i] = LightEntry{s.index, LT_POINT, uint16_t(s.lightKind), i, 1, i};
    storeLightVertex(vl.get(), i, s);
  }
  return ll;
}

LightList* getDefaultLightList() {
  const LightSpec white = {0, 0, {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, -1.0f}, {255, 255, 255, 0}, nullptr, 0};
  return makeLightList(1, &white);
}
