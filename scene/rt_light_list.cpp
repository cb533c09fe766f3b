#include "scene/rt_light_list.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "runtime/error.h"
#include "runtime/memory.h"

namespace {
// Set when a run is set up (every run sets the same loader), read while
// lights are extracted on any thread.
struct RTLLState {
  std::atomic<SpotTableLoader> loader{nullptr};
};
RTLLState gState;

// Float to integer, truncated toward zero; values without a defined
// conversion (NaN, beyond the range) are pinned first.
int32_t truncToI32(float f) {
  if (!(f == f)) return 0;
  if (f >= 2147483648.0f) return INT32_MAX;
  if (f <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(f);
}

float vertValue(const VertList* vl, int vert, int slot) {
  return le::loadF32(vl->data, size_t(4) * (size_t(vert) * size_t(vl->numVars) + size_t(slot)));
}

// The unit direction of the light's vertex in single precision; false for
// a zero (or unusable) direction, which has none.
bool unitDirection(const VertList* vl, int vert, float d[3]) {
  const float dx = vertValue(vl, vert, lv_at::dx);
  const float dy = vertValue(vl, vert, lv_at::dy);
  const float dz = vertValue(vl, vert, lv_at::dz);
  const float inv = 1.0f / std::sqrt(dx * dx + dy * dy + dz * dz);
  d[0] = dx * inv;
  d[1] = dy * inv;
  d[2] = dz * inv;
  return std::isfinite(d[0]) && std::isfinite(d[1]) && std::isfinite(d[2]);
}

Fix214 toFix214(float v) { return Fix214(int16_t(truncToI32(v * 16384.0f))); }

void setPosition(const VertList* vl, int vert, RTLight* rt) {
  rt->pos[0] = truncToI32(vertValue(vl, vert, lv_at::x) * 65536.0f);
  rt->pos[1] = truncToI32(vertValue(vl, vert, lv_at::y) * 65536.0f);
  rt->pos[2] = truncToI32(vertValue(vl, vert, lv_at::z) * 65536.0f);
}

// The light's descriptor, when it is a light descriptor with its colour.
const AttrDesc* lightDesc(AttrList* al, const LightEntry& e) {
  const AttrDesc* d = getDescByIndex(al, nullptr, e.attrIndex);
  if (d == nullptr || descType(d) != ATTR_LIGHT || descLength(d) < kLightDescBytes) {
    Error("extractRTLightList: attribute %d of light #%d is no light descriptor - light ignored\n", e.attrIndex,
          e.lightNum);
    return nullptr;
  }
  return d;
}

// A spot light keeps its axis and, when its falloff table loads, the table.
void setSpot(AttrList* al, const AttrDesc* desc, const float d[3], RTLight* rt) {
  for (int i = 0; i < 3; ++i) rt->spotAxis[i] = toFix214(-d[i]);
  const int16_t link = descLink(desc);
  if (link == -1) {
    Error("Directed light with no table: assumed to be LOCAL\n");
    rt->flags = LT_LOCAL;
    return;
  }
  Attribute* table = getAttrByIndex(al, nullptr, link);
  takeRef(table);
  rt->tableAttr = table;
  const SpotTableLoader loader = gState.loader.load(std::memory_order_acquire);
  if (loader == nullptr)
    Error("extractRTLightList: no table loader - light #%d assumed to be LOCAL\n", rt->lightNum);
  if (loader == nullptr || loader(table) != 0) {
    rt->flags = LT_LOCAL;
    releaseRef(table);
    rt->tableAttr = nullptr;
  }
}

// Converts one entry, its vertex in vl, into rt; false when the light is
// skipped.
bool convertLight(LightList* list, const VertList* vl, const LightEntry& e, RTLight* rt) {
  if (e.lightType != LT_POINT) {
    Error("extractRTLightList: Only LT_POINT lights ");
    Error("currently supported - light #%d ignored\n", e.lightNum);
    return false;
  }
  const bool local = (e.lightFlags & LT_LOCAL) != 0;
  const bool spot = !local && (e.lightFlags & LT_SPOT) != 0;
  if (!local && !spot && e.numVerts != 1) {
    Error("extractRTLightList: numVerts must ");
    Error("= 1 - light #%d ignored\n", e.lightNum);
    return false;
  }
  if (e.firstVert < 0 || e.firstVert >= vl->numVerts) {
    Error("extractRTLightList: vertex %d of light #%d is not in the vertex list - light ignored\n", e.firstVert,
          e.lightNum);
    return false;
  }
  const AttrDesc* desc = lightDesc(list->attrList, e);
  if (desc == nullptr) return false;
  float d[3] = {0.0f, 0.0f, 0.0f};
  const bool hasDir = !local && unitDirection(vl, e.firstVert, d);
  if (!local && !spot && !hasDir) {
    Error("extractRTLightList: light #%d has no direction - light ignored\n", e.lightNum);
    return false;
  }
  *rt = RTLight{};
  rt->lightNum = e.lightNum;
  rt->lightType = e.lightType;
  rt->flags = int16_t(e.lightFlags);
  if (local || spot) setPosition(vl, e.firstVert, rt);
  if (spot && hasDir) {
    setSpot(list->attrList, desc, d, rt);
  } else if (spot) {
    Error("extractRTLightList: spot light #%d has no direction: assumed to be LOCAL\n", e.lightNum);
    rt->flags = LT_LOCAL;
  } else if (!local) {
    for (int i = 0; i < 3; ++i) rt->dir[i] = toFix214(d[i]);
  }
  const uint8_t* colour = descBytes(desc) + lad_at::colour;
  for (int c = 0; c < 3; ++c) rt->lightColour[c] = shadingScale(colour[c]);
  rt->lightColour[3] = colour[3];
  std::memcpy(rt->baseColour, rt->lightColour, sizeof rt->baseColour);
  return true;
}
}  // namespace

void setSpotTableLoader(SpotTableLoader loader) { gState.loader.store(loader, std::memory_order_release); }

RTLightList* newRTLightList(int16_t count) {
  if (count < 0) {
    Error("newRTLightList: illegal numLights (%d)\n", count);
    return nullptr;
  }
  RTLightList* list = newObjectOf<RTLightList>(freeRTLightList);
  if (count > 0) {
    const uint32_t bytes = uint32_t(count) * sizeof(RTLight);
    list->rtLights = static_cast<RTLight*>(getBytes(bytes));
    std::memset(static_cast<void*>(list->rtLights), 0, bytes);
  }
  return list;
}

void freeRTLightList(Object* object) {
  auto* list = static_cast<RTLightList*>(object);
  for (int i = 0; i < list->rtCount; ++i)
    if (list->rtLights[i].tableAttr != nullptr) releaseRef(list->rtLights[i].tableAttr);
  freeBytes(list->rtLights);
  freeBytes(list);
}

RTLightList* extractRTLightList(LightList* list) {
  if (list->attrList == nullptr || list->vertList == nullptr) {
    Error("extractRTLightList: light list without %s list\n", list->attrList == nullptr ? "attribute" : "vertex");
    return nullptr;
  }
  VertList* vl = list->vertList;
  if (list->numLights > 0 && vl->numVars < kLightVertVars) {
    Error("extractRTLightList: light vertices have %d values, not %d\n", vl->numVars, kLightVertVars);
    return nullptr;
  }
  RTLightList* rt = newRTLightList(list->numLights);
  if (rt == nullptr) return nullptr;
  // The lights are read from a float copy: the list may be the vertex list
  // of polygons that the renderer's edges still read in 16.16 form.
  Ref<VertList> copy;
  if (vl->varType != VL_FLOAT) {
    copy = Ref<VertList>(newVertList(vl->numVerts, vl->numVars, vl->varSize, vl->varType, vl->flags));
    if (!copy) {
      freeRTLightList(rt);
      return nullptr;
    }
    if (vl->numVerts > 0) std::memcpy(copy->data, vl->data, getVertListSize(vl));
    if (convVertList(copy.get(), VL_FLOAT) != 0) {
      freeRTLightList(rt);
      return nullptr;
    }
    vl = copy.get();
  }
  for (int i = 0; i < list->numLights; ++i)
    if (convertLight(list, vl, list->lights[i], &rt->rtLights[rt->rtCount])) ++rt->rtCount;
  return rt;
}
