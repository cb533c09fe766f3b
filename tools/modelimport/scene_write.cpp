/*
 * Serialises a projected scene as packets on a file descriptor. writeScene owns the descriptor,
 * the stream and the set-up of the packet writers, while putAll fixes the packet order:
 * projection, lights, polygons. One attribute list, with an entry per material, is built once and
 * shared by the polygon lists. putPolygons cuts the polygons into runs, and putPolyChunk turns
 * each run into a vertex list and a polygon list. A failure travels up as 1.
 */
#include "tools/modelimport/scene_write.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "runtime/error.h"
#include "runtime/object.h"
#include "scene/attr_list.h"
#include "scene/attr_list_packets.h"
#include "scene/hom_array_packets.h"
#include "scene/light_list.h"
#include "scene/light_list_packets.h"
#include "scene/packet.h"
#include "scene/poly_list.h"
#include "scene/poly_list_packets.h"
#include "scene/stream.h"
#include "scene/vert_list.h"
#include "scene/vert_list_packets.h"
#include "shading/default_sd.h"
#include "shading/shader_desc.h"

namespace {

constexpr int kMaxCount = 32767;  // vertex and polygon counts are signed 16-bit

// Materials past the first 32767 get no entry; putPolyChunk gives their polygons entry 0.
AttrList* materialList(const std::vector<ModelMaterial>& materials, int shaderID) {
  const auto n = static_cast<int16_t>(std::min<size_t>(materials.size(), kMaxCount));
  AttrList* list = newAttrList(n, 0, 0);
  if (list == nullptr) return nullptr;
  for (int16_t i = 0; i < n; ++i) {
    AttrDesc* d = getDefaultSD(shaderID);
    std::memcpy(descBytes(d) + sd_at::colour, materials[i].colour, 4);
    list->entries[i].desc = d;
  }
  return list;
}

LightList* lightListOf(const WriteOptions& options) {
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

// Polygons [from, to) as one list; every polygon repeats its first vertex
// at the end, as the records require.
int putPolyChunk(Stream* dst, const Scene& scene, size_t from, size_t to, AttrList* attrs, int16_t numAttrs) {
  int total = 0;
  for (size_t i = from; i < to; ++i) total += scene.polys[i].count + 1;
  // The 16-bit casts hold because putPolygons bounds both the rows of a run, closing vertices
  // included, and its polygons.
  Ref<VertList> vl(newVertList(static_cast<int16_t>(total), kSceneVars, 4, VL_FLOAT, 0));
  const auto numPolys = static_cast<int16_t>(to - from);
  Ref<SimplePolys> pl(newSimplePolys(numPolys, numPolys, PL_CLIPPED));
  if (!vl || !pl) return 1;
  float* rows = reinterpret_cast<float*>(vl->data);
  int at = 0;
  for (size_t i = from; i < to; ++i) {
    const ScenePoly& p = scene.polys[i];
    const int16_t attr = p.material < numAttrs ? static_cast<int16_t>(p.material) : 0;
    // Number within this list, attribute entry, row count, first row: a triangle and then a quad,
    // both of material 2, give {0, 2, 4, 0} and {1, 2, 5, 4}.
    pl->polys[i - from] = {static_cast<int16_t>(i - from), attr, static_cast<int16_t>(p.count + 1),
                           static_cast<int16_t>(at)};
    // k runs one past the last vertex and the remainder wraps it: a triangle with first 10 copies
    // vertices 10, 11, 12, 10.
    for (int k = 0; k <= p.count; ++k, ++at) {
      const float* src = &scene.values[static_cast<size_t>(p.first + k % p.count) * kSceneVars];
      std::memcpy(rows + static_cast<size_t>(at) * kSceneVars, src, sizeof(float) * kSceneVars);
    }
  }
  // putPLPac is handed pl alone, so the vertices and attributes must be bound to it first.
  if (bindListsToPL(pl.get(), attrs, vl.get(), nullptr) != 0) return 1;
  return putPLPac(dst, pl.get(), 0);
}

int putPolygons(Stream* dst, const Scene& scene, AttrList* attrs) {
  size_t from = 0;
  while (from < scene.polys.size()) {
    size_t to = from;
    int verts = 0;
    // The + 1 is the closing vertex. With triangles only, a run stops at 8191 of them: that is
    // 32764 rows, and four more would pass 32767.
    while (to < scene.polys.size() && to - from < kMaxCount && verts + scene.polys[to].count + 1 <= kMaxCount)
      verts += scene.polys[to++].count + 1;
    if (putPolyChunk(dst, scene, from, to, attrs, attrs->numAttrs) != 0) return 1;
    from = to;
  }
  return 0;
}

int putAll(Stream* dst, const Scene& scene, const std::vector<ModelMaterial>& materials, const Projection& proj,
           const WriteOptions& options) {
  uint8_t* body = putSmallPacket(dst, PAC_CLIPINFO, 0, 0, kClipInfoBytes);
  if (body == nullptr) return 1;
  encodeProjection(proj, body);
  Ref<LightList> lights(lightListOf(options));
  if (!lights || putLLPac(dst, lights.get(), 0, 0) != 0) return 1;
  Ref<AttrList> attrs(materialList(materials, options.shaderID));
  if (!attrs) return 1;
  return putPolygons(dst, scene, attrs.get());
}

}  // namespace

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
  initPutAL();
  initPutVL();
  initPutFA();
  initPutPL();
  initPutLL();
  // The result is kept instead of returned at once, so that the writers, the stream and the
  // descriptor are released after a failure too.
  int failed = putAll(dst, scene, materials, proj, options);
  freePutLL();
  freePutPL();
  freePutFA();
  freePutVL();
  freePutAL();
  failed |= flushStream(dst);
  closeStream(dst);
  // For "-" this closes the duplicate and leaves the process's own standard output open.
  failed |= ::close(fd) != 0;
  if (failed) Error("writeScene: error writing '%s'\n", path);
  return failed ? 1 : 0;
}
