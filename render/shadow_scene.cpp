#include "render/shadow_scene.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>
#include <vector>

#include "importer/clip.h"
#include "runtime/object.h"
#include "scene/attr_list.h"
#include "scene/packet_context.h"
#include "scene/poly_list.h"
#include "scene/poly_list_packets.h"
#include "scene/vert_list.h"
#include "shading/default_sd.h"
#include "shading/shader.h"
#include "shading/shader_desc.h"

namespace {

constexpr int kShadowShader = 6;
constexpr int16_t kShadowVars = 6;  // device x, y at 0, 1 and the depth at 4, as every list
constexpr int kMaxCount = 32767;    // vertex and polygon counts are signed 16-bit
constexpr int kCells = 8;           // checker squares along each side
constexpr int kLower[3] = {0, 1, 2}, kUpper[3] = {0, 2, 3};

// An edge by its end points in a fixed order, so that the two triangles
// that share it name it alike.
using Point = std::tuple<float, float, float>;
Point pointOf(Vec3 p) { return {p.x, p.y, p.z}; }
Vec3 vecOf(const Point& p) { return {std::get<0>(p), std::get<1>(p), std::get<2>(p)}; }

struct Face {
  int first, count;  // in the device rows
  bool leaving;
};

// The clipped, projected shadow faces, and the lists they are written in.
class FaceWriter {
 public:
  FaceWriter(const View& view, const Projection& proj) : view_(view), proj_(proj), volume_(clipVolumeOf(view)) {}

  void add(const Vec3 tri[3], bool leaving) {
    ClipVert in[3], out[kMaxClipVerts];
    for (int k = 0; k < 3; ++k) {
      const Vec3 e = toEye(view_, tri[k]);
      in[k] = {{e.x, e.y, e.z}};
    }
    const int n = clipPolygon(volume_, in, 3, out);
    if (n == 0) return;
    faces_.push_back({static_cast<int>(rows_.size() / 3), n, leaving});
    for (int k = 0; k < n; ++k) {
      const DevicePoint d = projectPoint(proj_, out[k]);
      rows_.insert(rows_.end(), {d.x, d.y, d.depth});
    }
  }

  long count() const { return static_cast<long>(faces_.size()); }

  int write(Stream* dst, const uint8_t colour[4]) const {
    PacketContext packets;
    initPutAL(&packets);
    initPutVL(&packets);
    Ref<AttrList> attrs(newAttrList(2, 0, 0));
    if (!attrs) return 1;
    for (int i = 0; i < 2; ++i) {
      AttrDesc* d = getDefaultSD(kShadowShader);
      if (d == nullptr) return 1;
      std::memcpy(reinterpret_cast<uint8_t*>(d) + sd_at::colour, colour, 4);
      if (i == 1) reinterpret_cast<uint8_t*>(d)[sd_at::shaderFlags] |= SHADOW_POLARITY;
      attrs->entries[i].desc = d;
    }
    int failed = 0;
    size_t from = 0;
    while (from < faces_.size() && failed == 0) {
      size_t to = from;
      int verts = 0;
      while (to < faces_.size() && to - from < size_t(kMaxCount) && verts + faces_[to].count + 1 <= kMaxCount)
        verts += faces_[to++].count + 1;
      failed = writeChunk(&packets, dst, attrs.get(), from, to, verts);
      from = to;
    }
    freePacketContext(&packets);
    return failed;
  }

 private:
  int writeChunk(PacketContext* packets, Stream* dst, AttrList* attrs, size_t from, size_t to, int verts) const {
    Ref<VertList> vl(newVertList(static_cast<int16_t>(verts), kShadowVars, 4, VL_FLOAT, 0));
    const auto n = static_cast<int16_t>(to - from);
    Ref<SimplePolys> pl(newSimplePolys(n, n, PL_CLIPPED | PL_MARK));
    if (!vl || !pl) return 1;
    std::memset(vl->data, 0, getVertListSize(vl.get()));
    float* rows = reinterpret_cast<float*>(vl->data);
    int at = 0;
    for (size_t i = from; i < to; ++i) {
      const Face& f = faces_[i];
      pl->polys[i - from] = {static_cast<int16_t>(i - from), static_cast<int16_t>(f.leaving ? 1 : 0),
                             static_cast<int16_t>(f.count + 1), static_cast<int16_t>(at)};
      // Every polygon repeats its first vertex at the end.
      for (int k = 0; k <= f.count; ++k, ++at) {
        const float* src = &rows_[size_t(f.first + k % f.count) * 3];
        float* row = rows + size_t(at) * kShadowVars;
        row[0] = src[0];
        row[1] = src[1];
        row[4] = src[2];
      }
    }
    if (bindListsToPL(pl.get(), attrs, vl.get(), nullptr) != 0) return 1;
    return putPLPac(packets, dst, pl.get(), 0);
  }

  const View& view_;
  const Projection& proj_;
  ClipVolume volume_;
  std::vector<float> rows_;  // x, y, depth per vertex
  std::vector<Face> faces_;
};

}  // namespace

size_t groundTriangles(const GroundSpec& ground) { return ground.checker ? 2 * kCells * kCells : 2; }

void addGround(const GroundSpec& ground, Vec3 boxMin, Vec3 boxMax, Model* model) {
  const Vec3 centre = (boxMin + boxMax) * 0.5f;
  const float radius = std::max(length(boxMax - boxMin) * 0.5f, 1e-6f);
  const float half = 3 * radius;
  // A little below the lowest point, so that a flat bottom does not meet it.
  const float y = boxMin.y - radius * 0.002f;
  const int first = static_cast<int>(model->materials.size());
  for (const uint8_t* c : {ground.colour, ground.second}) {
    ModelMaterial m{};
    std::memcpy(m.colour, c, 3);
    m.colour[3] = 255;
    model->materials.push_back(m);
  }
  const int cells = ground.checker ? kCells : 1;
  const float step = 2 * half / cells;
  auto corner = [&](int i, int j) { return Vec3{centre.x - half + i * step, y, centre.z - half + j * step}; };
  for (int i = 0; i < cells; ++i)
    for (int j = 0; j < cells; ++j) {
      // Counter-clockwise seen from above: the faces and normals point up.
      const Vec3 q[4] = {corner(i, j), corner(i, j + 1), corner(i + 1, j + 1), corner(i + 1, j)};
      for (const int* t : {kLower, kUpper}) {
        ModelTri tri{};
        for (int k = 0; k < 3; ++k) {
          tri.p[k] = q[t[k]];
          tri.n[k] = {0, 1, 0};
          for (int c = 0; c < 4; ++c) tri.colour[k][c] = 255;
        }
        tri.material = first + ((i + j) % 2 == 1 ? 1 : 0);
        model->tris.push_back(tri);
      }
    }
  model->boxMin = {std::min(boxMin.x, centre.x - half), std::min(boxMin.y, y), std::min(boxMin.z, centre.z - half)};
  model->boxMax = {std::max(boxMax.x, centre.x + half), boxMax.y, std::max(boxMax.z, centre.z + half)};
}

namespace {

// How far from p along dir (a unit vector) the box ends.
float exitDistance(Vec3 p, Vec3 dir, Vec3 boxMin, Vec3 boxMax) {
  float far = 0;
  const float o[3] = {p.x, p.y, p.z}, d[3] = {dir.x, dir.y, dir.z};
  const float lo[3] = {boxMin.x, boxMin.y, boxMin.z}, hi[3] = {boxMax.x, boxMax.y, boxMax.z};
  float best = 3.4e38f;
  for (int k = 0; k < 3; ++k) {
    if (d[k] > 0) best = std::min(best, (hi[k] - o[k]) / d[k]);
    if (d[k] < 0) best = std::min(best, (lo[k] - o[k]) / d[k]);
  }
  far = std::max(best, 0.0f);
  return far;
}

// Which way a triangle faces: its winding's normal, turned to agree with
// the normals at its corners (a mesh may be wound either way).
Vec3 facingOf(const ModelTri& t) {
  Vec3 n = cross(t.p[1] - t.p[0], t.p[2] - t.p[0]);
  if (dot(n, t.n[0] + t.n[1] + t.n[2]) < 0) n = n * -1.0f;
  return normalise(n);
}

}  // namespace

long writeShadowVolumes(Stream* dst, const Model& model, size_t casters, const View& view, const Projection& proj,
                        Vec3 towardsLight, float margin, const uint8_t colour[4]) {
  const Vec3 l = normalise(towardsLight), away = l * -1.0f;
  // A vertex swept away from the light to just past the box, which holds
  // everything that can be seen.
  auto swept = [&](Vec3 p) { return p + away * (exitDistance(p, away, model.boxMin, model.boxMax) + margin); };
  // Each triangle turned to the light hides a volume with a side along
  // each edge, its outward normal pointing away from the triangle. Where
  // two such triangles share an edge the two sides cancel; what is left
  // are the sides along the outline that the model shows the light. Sums
  // per edge, with the sign taken against the normal cross(b - a, l) of
  // the edge in order.
  std::map<std::pair<Point, Point>, int> sides;
  for (size_t i = 0; i < casters && i < model.tris.size(); ++i) {
    const ModelTri& t = model.tris[i];
    if (!(dot(facingOf(t), l) > 1e-6f)) continue;
    for (int k = 0; k < 3; ++k) {
      Point a = pointOf(t.p[k]), b = pointOf(t.p[(k + 1) % 3]);
      if (b < a) std::swap(a, b);
      const Vec3 pa = vecOf(a), pb = vecOf(b);
      const Vec3 m = cross(pb - pa, l);
      const float side = dot(m, pa - t.p[(k + 2) % 3]);
      if (side == 0) continue;
      sides[{a, b}] += side > 0 ? 1 : -1;
    }
  }
  FaceWriter faces(view, proj);
  for (const auto& [edge, sum] : sides) {
    if (sum == 0) continue;
    const Vec3 a = vecOf(edge.first), b = vecOf(edge.second);
    const Vec3 outward = cross(b - a, l) * (sum > 0 ? 1.0f : -1.0f);
    // Turned to the eye, the side is where lines of sight enter the volume.
    const bool leaving = dot(outward, view.eye - a) <= 0;
    const Vec3 a2 = swept(a), b2 = swept(b);
    const Vec3 lower[3] = {a, b, b2}, upper[3] = {a, b2, a2};
    for (int n = std::abs(sum); n > 0; --n) {
      faces.add(lower, leaving);
      faces.add(upper, leaving);
    }
  }
  if (faces.write(dst, colour) != 0) return -1;
  return faces.count();
}
