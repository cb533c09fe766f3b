/*
 * Builds the reference renderer's scene from a packet file in two passes. The first fetches only
 * the light list, because shaders are initialised with it as soon as a polygon first uses them.
 * The second takes the polygon lists one by one, checks them, maps their vertices to the raster
 * and fans them into triangles that name their shader by index. The scene owns a reference to its
 * lights and to each shader, so refShade can call the shaders until freeRefScene releases them.
 */
#include "bench/quality/ref_scene.h"

#include <array>
#include <cstring>

#include "bench/scene_readers.h"
#include "runtime/error.h"
#include "scene/attr_list.h"
#include "scene/attr_list_packets.h"
#include "scene/attr_types.h"
#include "scene/hom_array_packets.h"
#include "scene/light_list_packets.h"
#include "scene/packet_context.h"
#include "scene/packet_filter.h"
#include "scene/poly_list_packets.h"
#include "scene/rt_light_list.h"
#include "scene/stream.h"
#include "scene/stream_bytes.h"
#include "scene/vert_list.h"
#include "scene/vert_list_packets.h"
#include "shading/shader.h"
#include "shading/shaders.h"
#include "shading/table_desc.h"

namespace {
inline constexpr int kFlatID = 1, kGourID = 2, kPhongID = 3, kMetalID = 4, kShadowID = 6, kCInterpID = 7;
inline constexpr int kClipInfoBytes = 112, kProjectionAt = 8;

// Vertex slots that feed span variables 0-5 and 13 (-1: not fed), as the
// shaders' stuffSpan methods load them.
struct ShaderInputs {
  int id;
  // Entries 0-2, 3-5 and 6 match the three groups of variables that refShade passes to the point
  // method.
  std::array<int, 7> slot;
};
// Slot 4 appears in no row because it holds the depth, which cornerOf reads separately. An id
// missing from this table is refused by shaderIndex.
constexpr ShaderInputs kInputs[] = {
    {kFlatID, {-1, -1, -1, -1, -1, -1, -1}},
    {kGourID, {2, 3, 5, -1, -1, -1, -1}},
    {kPhongID, {2, 3, 5, 6, 7, 8, -1}},
    {kMetalID, {-1, -1, -1, 2, 3, 5, 6}},
    {kCInterpID, {2, 3, 5, 6, -1, -1, -1}},
};

struct ReadState {
  RefScene* scene;
  int parallel = 0;
  bool sawPolyList = false;  // clipping records after the first list are ignored
  // Counts each polygon met, skipped ones too, so the order stored in a triangle is its polygon's
  // place in the file.
  uint32_t order = 0;
  // Set by takePolyList beside its return of 1; readRefScene checks both.
  bool failed = false;
};

int readClipInfo(Stream* src, Stream*, const PacketHeader* header, void* arg) {
  auto* st = static_cast<ReadState*>(arg);
  if (header->numBytes != kClipInfoBytes) {
    Error("readRefScene: clipping record of %u bytes, expected %d\n", header->numBytes, kClipInfoBytes);
    return 1;
  }
  uint8_t body[kClipInfoBytes];
  if (fetchItem(src, body, sizeof body) != 0) return 1;
  float projection;
  std::memcpy(&projection, body + kProjectionAt, sizeof projection);
  // Only the record in force when the first polygon list arrives counts.
  if (!st->sawPolyList) st->parallel = projection == 0.0f ? 1 : 0;
  return 0;
}

const ShaderInputs* inputsOf(int id) {
  for (const ShaderInputs& in : kInputs)
    if (in.id == id) return &in;
  return nullptr;
}

// The shader's index in the scene, initialised once; -1 when the shader is
// not one the reference draws.
int shaderIndex(ReadState* st, Shader* shader) {
  RefScene* scene = st->scene;
  // Shaders are matched by address, so polygons sharing a shader object share one index and one
  // init.
  for (size_t i = 0; i < scene->shaders.size(); ++i)
    if (scene->shaders[i] == shader) return static_cast<int>(i);
  // Refusing here, before init, also guarantees that each shader in the scene has a row in
  // kInputs.
  if (inputsOf(shader->shaderID) == nullptr || (shader->flags & FACET)) {
    Error("readRefScene: shader %d (flags 0x%02x) is not drawn by the reference\n", shader->shaderID,
          shader->flags);
    return -1;
  }
  if (shader->init != nullptr && shader->init(shader, st->parallel, scene->lights, 0, nullptr) != 0) {
    Error("readRefScene: shader %d cannot be initialised\n", shader->shaderID);
    return -1;
  }
  shader->flags |= INITED;
  // The features are tested only after init has run, and a shader refused here is never added to
  // the scene.
  if (shader->features & (TEXTURE | ENVMAP | SHADOWS | LOCAL_LIGHTS)) {
    Error("readRefScene: shader %d uses tables or local lights (features 0x%04x)\n", shader->shaderID,
          shader->features);
    return -1;
  }
  // The point method gets these lights as they stand, so each is set to its full base colour, with
  // no shadow applied.
  for (int i = 0; i < shader->nLights; ++i) std::memcpy(shader->lights[i].colour, shader->lights[i].baseColour, 4);
  // This reference keeps the shader alive after its polygon list is released; freeRefScene gives
  // it back.
  takeRef(shader);
  scene->shaders.push_back(shader);
  return static_cast<int>(scene->shaders.size() - 1);
}

// Slot values of one vertex in 16.16, x and y mapped to the raster the way
// the renderer's intake maps them: in float, then truncated to 16.16.
RefCorner cornerOf(const VertList* vl, int v, const ShaderInputs& in, int32_t w, int32_t h) {
  // Reading the data as floats relies on takePolyList having converted the list to VL_FLOAT.
  const auto* row = reinterpret_cast<const float*>(vl->data) + static_cast<size_t>(v) * vl->numVars;
  auto fixed = [&](int slot) -> double {
    // An input that is not fed, or that the list has no slot for, reads as 0.
    if (slot < 0 || slot >= vl->numVars) return 0.0;
    float f = row[slot];
    return fastFix(&f);
  };
  const float w2 = static_cast<float>(w) / 2.0f, h2 = static_cast<float>(h) / 2.0f;
  // Maps -1..1 to 0..w: at w = 640, an x of 0.5 becomes 0.5 * 320 + 320 = 480.
  float x = row[0] * w2 + w2;
  float y = row[1] * h2 + h2;
  RefCorner c{};
  // Position goes back to pixel units after truncation, while depth and the shader inputs stay in
  // 16.16 units, where 0.5 is 32768.
  c.x = fastFix(&x) / 65536.0;
  c.y = fastFix(&y) / 65536.0;
  c.z = fixed(4);
  for (int i = 0; i < 7; ++i) c.vars[i] = fixed(in.slot[i]);
  return c;
}

int takePolyList(PolyList* list, Stream*, const PacketHeader*, void* arg) {
  auto* st = static_cast<ReadState*>(arg);
  // Set before any check, so that even a list of shadow faces fixes the projection.
  st->sawPolyList = true;
  // Drops the list on each way out, errors included; what the triangles need is copied into the
  // scene.
  Ref<PolyList> hold(list);
  RefScene* scene = st->scene;
  // No clipping is done here: cornerOf maps the coordinates straight to the raster.
  if ((list->flags & PL_CLIPPED) == 0) {
    Error("readRefScene: polygon list is not clipped\n");
    st->failed = true;
    return 1;
  }
  VertList* vl = list->vertList;
  if (vl == nullptr || list->attrList == nullptr || vl->numVars < 5) {
    Error("readRefScene: polygon list without a vertex list of 5 or more values, or without attributes\n");
    st->failed = true;
    return 1;
  }
  if (vl->varType != VL_FLOAT && convVertList(vl, VL_FLOAT) != 0) {
    st->failed = true;
    return 1;
  }
  const bool indexed = list->plType == PL_INDEX;
  // Dereferenced only when indexed is true; for other lists the cast pointer is not used.
  const auto* il = static_cast<const IndexPolys*>(list);
  for (int i = 0; i < list->numPolys; ++i) {
    const PolyRec& p = list->polys[i];
    const uint32_t order = st->order++;
    if (list->flags & PL_MARK) {
      ++scene->skippedShadowPolys;
      continue;
    }
    Attribute* attr = getAttrByIndex(list->attrList, list->facetArray, p.attrIndex);
    if (attr == nullptr || attr->attrType != ATTR_SHADER) {
      Error("readRefScene: polygon %d has no shader\n", p.polyID);
      st->failed = true;
      return 1;
    }
    auto* shader = static_cast<Shader*>(attr);
    if (shader->shaderID == kShadowID) {
      ++scene->skippedShadowPolys;
      continue;
    }
    const int index = shaderIndex(st, shader);
    if (index < 0) {
      st->failed = true;
      return 1;
    }
    // The lookup cannot give null, since shaderIndex has already turned away ids without a row.
    const ShaderInputs& in = *inputsOf(shader->shaderID);
    const int n = p.vertCnt - 1;  // the last entry closes the loop
    std::vector<int> verts;
    for (int k = 0; k < n; ++k) {
      const int at = p.firstVert + k;
      // An indexed list goes through vertNums, any other counts straight on from firstVert. A
      // position outside vertNums becomes -1 and so meets the same error as a bad vertex number.
      const int v = indexed ? (at >= 0 && at < il->numVertNums ? il->vertNums[at] : -1) : at;
      if (v < 0 || v >= vl->numVerts) {
        Error("readRefScene: polygon %d names a vertex outside its list\n", p.polyID);
        st->failed = true;
        return 1;
      }
      verts.push_back(v);
    }
    // Four corners give triangles 0,1,2 and 0,2,3; fewer than three give none.
    for (int k = 1; k + 1 < n; ++k) {
      RefTriangle t{};
      t.c[0] = cornerOf(vl, verts[0], in, scene->width, scene->height);
      t.c[1] = cornerOf(vl, verts[k], in, scene->width, scene->height);
      t.c[2] = cornerOf(vl, verts[k + 1], in, scene->width, scene->height);
      t.shader = index;
      t.order = order;
      scene->triangles.push_back(t);
    }
  }
  return 0;
}

constexpr const PacketAction* kActions = bench_scene::kSceneReaders<readClipInfo>;

// The renderer lights the whole picture with the file's last light list,
// which may follow the polygon lists: a first pass reads the lights.
int lightsOf(const char* name, RefScene* scene) {
  PacketFilter* filter = newPacketFilter(name, nullptr, nullptr);
  if (filter == nullptr) return 1;
  const PacketAction actions[] = {
      {PAC_ATTRLIST, 0xff, getALPac},
      {PAC_VERTLIST, 0xff, getVLPac},
      {PAC_LIGHTLIST, 0xff, getLLPac},
      {0, 0, nullptr},
  };
  PacketContext packets;
  initGetLL(&packets, nullptr, nullptr);
  int failed = filterPackets(filter, actions, &packets);
  if (failed == 0) {
    scene->lights = extractRTLightList(getCurrLL(&packets));
    if (scene->lights == nullptr) failed = 1;
    else takeRef(scene->lights);
  }
  freePacketContext(&packets);
  freePacketFilter(filter);
  return failed;
}
}  // namespace

// Overwrites the scene without releasing what it held, so pass a new or freed one. After success
// the caller must call freeRefScene; after failure that has already been done.
int readRefScene(const char* name, int32_t width, int32_t height, RefScene* scene) {
  *scene = RefScene{};
  scene->width = width;
  scene->height = height;
  initAttrTypes();
  addAttrType(ATTR_TABLE, descToTableAttr, nullptr, nullptr);
  addAttrType(ATTR_SHADER, descToShader, nullptr, nullptr);
  int failed = lightsOf(name, scene);
  if (failed == 0) {
    PacketFilter* filter = newPacketFilter(name, nullptr, nullptr);
    if (filter == nullptr) {
      failed = 1;
    } else {
      // Lives only for this pass; the callbacks get it as their arg through the packet context.
      ReadState st{scene};
      PacketContext packets;
      initPacketContext(&packets, &st);
      initGetPL(&packets, withArgument<takePolyList>);
      initGetLL(&packets, nullptr, nullptr);
      failed = filterPackets(filter, kActions, &packets) != 0 || st.failed;
      freePacketContext(&packets);
      freePacketFilter(filter);
    }
  }
  if (failed) freeRefScene(scene);
  return failed;
}

// Also undoes the attribute type registration made by readRefScene, and leaves the scene empty.
void freeRefScene(RefScene* scene) {
  for (Shader* s : scene->shaders) releaseRef(s);
  if (scene->lights != nullptr) releaseRef(scene->lights);
  *scene = RefScene{};
  freeAttrTypes();
}

// The index must come from a triangle of this scene, as it is not checked. A shader without a
// point method gives its own colour as both colour and filter, whatever the vars.
void refShade(const RefScene& scene, int index, const double vars[7], uint8_t colour[4], uint8_t filter[4]) {
  Shader* shader = scene.shaders[index];
  if (shader->point == nullptr) {
    std::memcpy(colour, shader->colour, 4);
    std::memcpy(filter, shader->colour, 4);
    return;
  }
  Fix1616 v[7];
  // An interpolated 1234.9 becomes 1234 and -0.5 becomes 0.
  for (int i = 0; i < 7; ++i) v[i] = static_cast<Fix1616>(vars[i]);  // toward zero, as the span steps
  shader->point(shader, &v[0], &v[3], &v[6], shader->lights, shader->nLights, colour, filter);
}

// Looks only at the alpha of the shader's own colour, not at what a point method may return.
bool refOpaque(const RefScene& scene, int index) { return scene.shaders[index]->colour[3] == 255; }
bool refFlat(const RefScene& scene, int index) { return scene.shaders[index]->point == nullptr; }
