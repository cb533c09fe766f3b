#pragma once
#include <array>
#include <string>
#include <vector>

#include "scene/light_list.h"
#include "scene/vert_list.h"
#include "tests/scene/attr_test_support.h"

// An 18-byte light descriptor, encoded independently of the library.
inline std::string lightDescOf(int r, int g, int b, int a, int link, float strength = 1.0f) {
  std::string colour{static_cast<char>(r), static_cast<char>(g), static_cast<char>(b), static_cast<char>(a)};
  return descBytesOf(ATTR_LIGHT, link, colour + f32(strength));
}

// One light entry's 12 file bytes.
inline std::string entryOf(int num, int type, int flags, int attr, int numVerts, int first) {
  return le16(num) + le16(type) + le16(flags) + le16(attr) + le16(numVerts) + le16(first);
}

// A light list body head; bytes the reader ignores hold filler.
inline std::string llHeadOf(int spare1, int spare2, int numLights, const std::string& rest32, char filler = '\0') {
  return std::string(8, filler) + le16(spare1) + le16(spare2) + std::string(8, filler) + le16(numLights) +
         std::string(4, filler) + rest32;
}

// Light vertices in slot order x, y, dx, dy, z, dz.
using LightVert = std::array<float, 6>;
inline VertList* lightVertsOf(const std::vector<LightVert>& verts) {
  VertList* vl = newVertList(static_cast<int16_t>(verts.size()), 6, 4, VL_FLOAT, 0);
  for (size_t i = 0; i < verts.size(); ++i)
    for (size_t f = 0; f < 6; ++f) le::storeF32(vl->data, 4 * (6 * i + f), verts[i][f]);
  return vl;
}

inline float vertFloat(const VertList* vl, int vert, int slot) {
  return le::loadF32(vl->data, size_t(4 * (vert * vl->numVars + slot)));
}

// A light list over its own attribute and vertex lists (held by it only).
inline LightList* lightListOf(const std::vector<LightEntry>& lights, AttrList* al, VertList* vl) {
  LightList* ll = newLightList(static_cast<int16_t>(lights.size()), 0, 0);
  for (size_t i = 0; i < lights.size(); ++i) ll->lights[i] = lights[i];
  bindListsToLL(ll, al, vl);
  return ll;
}
