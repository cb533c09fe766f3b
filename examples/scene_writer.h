#pragma once
// Building scenes with the project's packet writers: polygon lists in
// device coordinates over their own vertex and attribute lists, written as
// one packet file. Shared by the example and benchmark scene generators.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/object.h"
#include "scene/attr_list.h"
#include "scene/attr_list_packets.h"
#include "scene/hom_array_packets.h"
#include "scene/packet_context.h"
#include "scene/poly_list.h"
#include "scene/poly_list_packets.h"
#include "scene/stream.h"
#include "scene/vert_list.h"
#include "scene/vert_list_packets.h"
#include "shading/default_sd.h"
#include "shading/shader_desc.h"

namespace scene_writer {

inline constexpr int kFlat = 1, kGouraud = 2, kShadow = 6, kCInterp = 7;

// A vertex: device x, y, depth, and up to four shader fields (slots 2, 3, 5, 6).
struct V {
  float x, y, z;
  float f[4] = {0, 0, 0, 0};
};
struct Poly {
  std::vector<V> verts;  // open; the loop is closed when written
  int16_t attr;
  bool leftOpen = false;  // written as it stands: no edge back to the first vertex
};
struct Surface {
  int shaderID;
  uint8_t colour[4];
  uint8_t shaderFlags = 0;  // e.g. SHADOW_POLARITY on a leaving shadow face
  int16_t light = -1;       // a shadow face's light number (-1: the shader's default)
};

// One polygon list over its own vertex and attribute lists.
struct ListPlan {
  std::vector<Surface> surfaces;
  std::vector<Poly> polys;
  int16_t vars;  // 6, or 7 for cinterp's four colour fields
  uint16_t listFlags = PL_CLIPPED;  // PL_MARK too for shadow volumes
};

inline AttrList* attrListOf(const std::vector<Surface>& surfaces) {
  AttrList* list = newAttrList(static_cast<int16_t>(surfaces.size()), 0, 0);
  for (size_t i = 0; i < surfaces.size(); ++i) {
    AttrDesc* d = getDefaultSD(surfaces[i].shaderID);
    std::memcpy(reinterpret_cast<uint8_t*>(d) + sd_at::colour, surfaces[i].colour, 4);
    reinterpret_cast<uint8_t*>(d)[sd_at::shaderFlags] |= surfaces[i].shaderFlags;
    if (surfaces[i].light >= 0) le::storeI16(reinterpret_cast<uint8_t*>(d), sd_at::exponent, surfaces[i].light);
    list->entries[i].desc = d;
  }
  return list;
}

inline PolyList* polyListOf(const ListPlan& plan) {
  int total = 0;
  for (const Poly& p : plan.polys) total += static_cast<int>(p.verts.size()) + (p.leftOpen ? 0 : 1);
  VertList* vl = newVertList(static_cast<int16_t>(total), plan.vars, 4, VL_FLOAT, 0);
  std::memset(vl->data, 0, getVertListSize(vl));
  auto* out = reinterpret_cast<float*>(vl->data);
  SimplePolys* list = newSimplePolys(static_cast<int16_t>(plan.polys.size()),
                                     static_cast<int16_t>(plan.polys.size()), plan.listFlags);
  int at = 0;
  for (size_t i = 0; i < plan.polys.size(); ++i) {
    const Poly& p = plan.polys[i];
    const auto n = static_cast<int16_t>(p.verts.size() + (p.leftOpen ? 0 : 1));
    list->polys[i] = PolyRec{static_cast<int16_t>(i), p.attr, n, static_cast<int16_t>(at)};
    for (int16_t k = 0; k < n; ++k, ++at) {
      const V& v = p.verts[k % p.verts.size()];
      float* row = out + static_cast<size_t>(at) * plan.vars;
      const int slot[4] = {2, 3, 5, 6};
      row[0] = v.x;
      row[1] = v.y;
      row[4] = v.z;
      for (int j = 0; j < 4; ++j)
        if (slot[j] < plan.vars) row[slot[j]] = v.f[j];
    }
  }
  bindListsToPL(list, attrListOf(plan.surfaces), vl, nullptr);
  return list;
}

inline bool writeScene(const std::string& path, const std::vector<ListPlan>& lists) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) {
    std::fprintf(stderr, "scene writer: cannot create '%s'\n", path.c_str());
    return false;
  }
  Stream* s = fOpenStream(fd, 4096, STREAM_WRITE);
  PacketContext packets;
  initPutAL(&packets);
  initPutVL(&packets);
  int failed = 0;
  for (const ListPlan& plan : lists) {
    Ref<PolyList> list(polyListOf(plan));
    failed |= putPLPac(&packets, s, list.get(), 0);
  }
  freePacketContext(&packets);
  failed |= flushStream(s);
  closeStream(s);
  ::close(fd);
  if (failed) std::fprintf(stderr, "scene writer: error writing '%s'\n", path.c_str());
  return failed == 0;
}

inline Poly quad(float x0, float y0, float x1, float y1, float z, int16_t attr) {
  return {{{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}}, attr};
}

}  // namespace scene_writer
