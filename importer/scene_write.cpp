#include "importer/scene_write.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "runtime/error.h"
#include "runtime/object.h"
#include "scene/attr_list.h"
#include "scene/camera.h"
#include "scene/attr_list_packets.h"
#include "scene/hom_array_packets.h"
#include "scene/light_list.h"
#include "scene/light_list_packets.h"
#include "scene/packet.h"
#include "scene/packet_context.h"
#include "scene/poly_list.h"
#include "scene/poly_list_packets.h"
#include "scene/stream.h"
#include "scene/vert_list.h"
#include "scene/vert_list_packets.h"
#include "shading/default_sd.h"
#include "shading/shader.h"
#include "shading/shader_desc.h"
#include "shading/table.h"
#include "shading/table_desc.h"

namespace {

constexpr int kMaxCount = 32767;  // vertex and polygon counts are signed 16-bit
constexpr int kPhongID = 3, kCInterpID = 7;
constexpr int16_t kColourVars = 10;  // the colour-interpolating shader's inputs: 6 + r, g, b, a
constexpr int16_t kUVVars = 2;

// How a polygon's vertices are laid out, which decides its list and attribute list.
enum class Layout { plain, textured, colours };

bool isTextured(const std::vector<ModelMaterial>& materials, const WriteOptions& o, const ScenePoly& p) {
  if (!(p.flags & kTriHasUV) || (p.flags & kTriHasColour)) return false;
  const int t = materials[static_cast<size_t>(p.material)].texture;
  return t >= 0 && static_cast<size_t>(t) < o.tableNames.size() && !o.tableNames[static_cast<size_t>(t)].empty();
}

Layout layoutOf(const std::vector<ModelMaterial>& materials, const WriteOptions& o, const ScenePoly& p) {
  if (p.flags & kTriHasColour) return Layout::colours;
  return isTextured(materials, o, p) ? Layout::textured : Layout::plain;
}

// Flat shading is lit once per polygon: the smooth shaders marked to be
// shaded per facet, which the pre-shader turns into one colour each.
AttrDesc* shaderFor(const ModelMaterial& m, int shaderID, float ambient) {
  const bool facets = shaderID == 1;
  const bool highlight = (shaderID == 2 || facets) && m.specular > 0;
  AttrDesc* d = getDefaultSD(highlight ? kPhongID : facets ? 2 : shaderID);
  if (facets) le::storeU8(descBytes(d), sd_at::shaderFlags, FACET);
  std::memcpy(descBytes(d) + sd_at::colour, m.colour, 4);
  if (highlight) {
    // The phong model's share of diffuse light, and the highlight as the file asks.
    le::storeF32(descBytes(d), sd_at::diffuse, 0.6f);
    le::storeF32(descBytes(d), sd_at::specular, m.specular * 0.5f);
    le::storeI16(descBytes(d), sd_at::exponent, static_cast<int16_t>(m.exponent));
  }
  if (ambient >= 0) {
    // Diffuse light takes what ambient leaves (the phong model keeps the
    // ratio of its 0.3 ambient to 0.6 diffuse), so that a surface lit
    // full on comes out at its own colour.
    le::storeF32(descBytes(d), sd_at::ambient, ambient);
    le::storeF32(descBytes(d), sd_at::diffuse, (1 - ambient) * (highlight ? 0.6f / 0.7f : 1.0f));
  }
  return d;
}

// The list for plain and textured polygons: the materials' shaders, then
// the same shaders linked to their texture tables, then the tables.
// tableAt gives each material's textured entry, -1 for none.
AttrList* surfaceList(const std::vector<ModelMaterial>& materials, const WriteOptions& o, std::vector<int>* tableAt) {
  const int n = static_cast<int>(std::min<size_t>(materials.size(), kMaxCount / 3));
  int textured = 0;
  tableAt->assign(materials.size(), -1);
  for (int i = 0; i < n; ++i) {
    const int t = materials[size_t(i)].texture;
    if (t >= 0 && size_t(t) < o.tableNames.size() && !o.tableNames[size_t(t)].empty()) (*tableAt)[size_t(i)] = n + textured++;
  }
  AttrList* list = newAttrList(static_cast<int16_t>(n + 2 * textured), 0, 0);
  if (list == nullptr) return nullptr;
  // One copy of the texture repeats over one unit of u and v, which the
  // scene carries as 256 units per repeat (the renderer's 16.16 texel steps).
  const float size[3] = {1.0f / 256, 1.0f / 256, 0.0f}, origin[3] = {0, 0, 0};
  for (int i = 0; i < n; ++i) {
    const ModelMaterial& m = materials[size_t(i)];
    list->entries[i].desc = shaderFor(m, o.shaderID, o.ambient);
    const int at = (*tableAt)[size_t(i)];
    if (at < 0) continue;
    AttrDesc* d = shaderFor(m, o.shaderID, o.ambient);
    setDescLink(d, static_cast<int16_t>(at + textured));
    list->entries[at].desc = d;
    list->entries[at + textured].desc =
        newTableDesc(TU_TEXTURE, WRAP, size, origin, o.tableNames[size_t(m.texture)].c_str(), -1);
  }
  return list;
}

AttrList* colourList(const std::vector<ModelMaterial>& materials) {
  const auto n = static_cast<int16_t>(std::min<size_t>(materials.size(), kMaxCount));
  AttrList* list = newAttrList(n, 0, 0);
  if (list == nullptr) return nullptr;
  for (int16_t i = 0; i < n; ++i) {
    AttrDesc* d = getDefaultSD(kCInterpID);
    std::memcpy(descBytes(d) + sd_at::colour, materials[size_t(i)].colour, 4);
    list->entries[i].desc = d;
  }
  return list;
}

LightList* lightListOf(const WriteOptions& options) {
  if (!options.lights.empty())
    return makeLightList(static_cast<int16_t>(std::min<size_t>(options.lights.size(), kMaxCount)),
                         options.lights.data());
  if (!options.haveLight) return getDefaultLightList();
  LightSpec spec{};
  spec.index = 0;
  spec.lightKind = 0;  // parallel
  spec.dir[0] = options.lightDir.x;
  spec.dir[1] = options.lightDir.y;
  spec.dir[2] = options.lightDir.z;
  std::memcpy(spec.colour, options.lightColour, 4);
  return makeLightList(1, &spec);
}

struct ListPlan {
  Layout layout;
  int16_t vars;
  AttrList* attrs;
  const std::vector<int>* tableAt;  // surface list only
};

// The vertex values a layout carries, from the scene's full rows.
void copyRow(const float* src, Layout layout, float* dst) {
  std::memcpy(dst, src, sizeof(float) * kSceneVars);
  if (layout == Layout::textured) {
    dst[6] = src[slot::u];
    dst[7] = src[slot::v];
  } else if (layout == Layout::colours) {
    for (int c = 0; c < 4; ++c) dst[6 + c] = src[slot::colour + c];
  }
}

// Polygons idx[from, to) as one list; every polygon repeats its first vertex
// at the end, as the records require.
int putPolyChunk(PacketContext* packets, Stream* dst, const Scene& scene, const std::vector<size_t>& idx, size_t from, size_t to,
                 const ListPlan& plan) {
  int total = 0;
  for (size_t i = from; i < to; ++i) total += scene.polys[idx[i]].count + 1;
  Ref<VertList> vl(newVertList(static_cast<int16_t>(total), plan.vars, 4, VL_FLOAT, 0));
  const auto numPolys = static_cast<int16_t>(to - from);
  Ref<SimplePolys> pl(newSimplePolys(numPolys, numPolys, PL_CLIPPED));
  if (!vl || !pl) return 1;
  float* rows = reinterpret_cast<float*>(vl->data);
  const int16_t numAttrs = plan.attrs->numAttrs;
  int at = 0;
  for (size_t i = from; i < to; ++i) {
    const ScenePoly& p = scene.polys[idx[i]];
    int attr = p.material;
    if (plan.layout == Layout::textured) attr = (*plan.tableAt)[size_t(p.material)];
    if (attr < 0 || attr >= numAttrs) attr = 0;
    pl->polys[i - from] = {static_cast<int16_t>(i - from), static_cast<int16_t>(attr),
                           static_cast<int16_t>(p.count + 1), static_cast<int16_t>(at)};
    for (int k = 0; k <= p.count; ++k, ++at) {
      const float* src = &scene.values[static_cast<size_t>(p.first + k % p.count) * kSceneVals];
      copyRow(src, plan.layout, rows + static_cast<size_t>(at) * plan.vars);
    }
  }
  if (bindListsToPL(pl.get(), plan.attrs, vl.get(), nullptr) != 0) return 1;
  return putPLPac(packets, dst, pl.get(), 0);
}

int putPolygons(PacketContext* packets, Stream* dst, const Scene& scene, const std::vector<size_t>& idx, const ListPlan& plan) {
  size_t from = 0;
  while (from < idx.size()) {
    size_t to = from;
    int verts = 0;
    while (to < idx.size() && to - from < kMaxCount && verts + scene.polys[idx[to]].count + 1 <= kMaxCount)
      verts += scene.polys[idx[to++]].count + 1;
    if (putPolyChunk(packets, dst, scene, idx, from, to, plan) != 0) return 1;
    from = to;
  }
  return 0;
}

int putAll(PacketContext* packets, Stream* dst, const Scene& scene, const std::vector<ModelMaterial>& materials, const Projection& proj,
           const WriteOptions& options) {
  uint8_t* body = putSmallPacket(dst, PAC_CLIPINFO, 0, 0, kClipInfoBytes);
  if (body == nullptr) return 1;
  encodeProjection(proj, body);
  if (proj.ortho) {
    // The pre-shader takes its view vectors from the camera's projection.
    Ref<Camera> camera(getDefaultCamera());
    if (!camera) return 1;
    camera->camType = CAM_PARALLEL;
    camera->persp = 0.0f;
    if (putCameraPac(dst, camera.get(), 0, 0) != 0) return 1;
  }
  Ref<LightList> lights(lightListOf(options));
  if (!lights || putLLPac(packets, dst, lights.get(), 0, 0) != 0) return 1;
  std::vector<size_t> byLayout[3];
  for (size_t i = 0; i < scene.polys.size(); ++i)
    byLayout[static_cast<int>(layoutOf(materials, options, scene.polys[i]))].push_back(i);
  std::vector<int> tableAt;
  Ref<AttrList> surfaces(surfaceList(materials, options, &tableAt));
  if (!surfaces) return 1;
  const ListPlan plain{Layout::plain, kSceneVars, surfaces.get(), &tableAt};
  const ListPlan textured{Layout::textured, kSceneVars + kUVVars, surfaces.get(), &tableAt};
  if (putPolygons(packets, dst, scene, byLayout[0], plain) != 0 || putPolygons(packets, dst, scene, byLayout[1], textured) != 0)
    return 1;
  if (byLayout[2].empty()) return 0;
  Ref<AttrList> colours(colourList(materials));
  if (!colours) return 1;
  return putPolygons(packets, dst, scene, byLayout[2], {Layout::colours, kColourVars, colours.get(), nullptr});
}

}  // namespace

int writeSceneTo(Stream* dst, const Scene& scene, const std::vector<ModelMaterial>& materials,
                 const Projection& proj, const WriteOptions& options) {
  PacketContext packets;
  initPutAL(&packets);
  initPutVL(&packets);
  const int failed = putAll(&packets, dst, scene, materials, proj, options);
  freePacketContext(&packets);
  return failed;
}

int writeScene(const char* path, const Scene& scene, const std::vector<ModelMaterial>& materials,
               const Projection& proj, const WriteOptions& options) {
  // "-" is standard output; the stream never seeks, so a pipe will do.
  const int fd =
      std::strcmp(path, "-") == 0 ? ::dup(STDOUT_FILENO) : ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) {
    Error("writeScene: cannot create '%s'\n", path);
    return 1;
  }
  Stream* dst = fOpenStream(fd, 16384, STREAM_WRITE);
  if (dst == nullptr) {
    ::close(fd);
    return 1;
  }
  int failed = writeSceneTo(dst, scene, materials, proj, options);
  failed |= flushStream(dst);
  closeStream(dst);
  failed |= ::close(fd) != 0;
  if (failed) Error("writeScene: error writing '%s'\n", path);
  return failed ? 1 : 0;
}
