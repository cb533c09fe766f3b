#include <cstring>

#include "scene/trunc_float.h"
#include "scene/light_list.h"
#include "scene/rt_light_list.h"
#include "shading/fast_math.h"
#include "shading/per_pixel.h"
#include "shading/table.h"

namespace {
inline constexpr int32_t kFalloffEntries = 1024;

bool signsDiffer(int32_t a, int32_t b) { return (a < 0) != (b < 0); }

// The light's falloff byte at index, or null when it has no usable table.
const uint8_t* falloffByte(const RTLight* light, int32_t index) {
  const auto* attr = static_cast<const TableAttr*>(light->tableAttr);
  if (!isTableAttr(attr) || attr->table == nullptr || attr->table->tblFormat != TBL_1DBYTE) return nullptr;
  const auto* t = static_cast<const ByteTable*>(attr->table);
  // A table shorter than the 1024 entries assumed holds its last entry on.
  const int32_t n = tableEntries(t);
  if (n <= 0) return nullptr;
  return t->bytes + (index < n ? index : n - 1);
}
}  // namespace

void getLocalLiteDir(RTLight* light, const int32_t eye[3]) {
  int32_t p[3] = {light->pos[0], light->pos[1], light->pos[2]};
  int32_t e[3] = {eye[0], eye[1], eye[2]};
  // Operands of both signs near the ends of the range would overflow the
  // difference: give up 8 bits of all of them first.
  bool shift = false;
  for (int i = 0; i < 3; ++i)
    if (signsDiffer(p[i], e[i]) && ((p[i] | e[i]) & 0x7F000000) != 0) shift = true;
  if (shift)
    for (int i = 0; i < 3; ++i) {
      p[i] >>= 8;
      e[i] >>= 8;
    }
  int32_t d[3] = {wrapSub(p[0], e[0]), wrapSub(p[1], e[1]), wrapSub(p[2], e[2])};
  Normalize1616(d);  // a zero vector stays zero
  for (int i = 0; i < 3; ++i) light->dir[i] = Fix214(static_cast<int16_t>(d[i] >> 2));
}

int32_t spotIndex(const RTLight* light) {
  int32_t dot = 0;
  for (int i = 0; i < 3; ++i) dot = wrapAdd(dot, int32_t{raw(light->dir[i])} * raw(light->spotAxis[i]));
  int32_t s = (dot >> 19) + 511;
  if (s < 0) s = 0;
  if (s > kFalloffEntries - 1) s = kFalloffEntries - 1;
  return s;
}

void localLights(int count, RTLight* lights, const int32_t eye[3]) {
  for (int i = 0; i < count; ++i) {
    RTLight* light = &lights[i];
    if ((light->flags & (LT_LOCAL | LT_SPOT)) == 0) continue;
    getLocalLiteDir(light, eye);
    if ((light->flags & LT_SPOT) == 0) continue;
    const uint8_t* f = falloffByte(light, spotIndex(light));
    if (f == nullptr) continue;  // no table: lit like a local light
    for (int c = 0; c < 3; ++c) light->colour[c] = static_cast<uint8_t>((light->baseColour[c] * *f) >> 8);
  }
}
