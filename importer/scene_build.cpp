#include "importer/scene_build.h"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "importer/clip.h"

namespace {
// Faces whose normals point away from the eye: the normals are then taken
// from the other side (two-sided lighting) or counted.
bool facesAway(const ClipVert* tri, bool ortho) {
  float sum = 0;
  for (int k = 0; k < 3; ++k) {
    // Towards the eye; in an orthographic view every line of sight is parallel.
    const Vec3 toEye = ortho ? Vec3{0, 0, -1} : normalise({-tri[k].v[0], -tri[k].v[1], -tri[k].v[2]});
    sum += dot(toEye, {tri[k].v[3], tri[k].v[4], tri[k].v[5]});
  }
  return sum < 0;
}

// Which surfaces are seen, roughly: in each cell of a coarse grid over the
// view, the triangle nearest the eye. Whether their normals face the eye
// tells inward normals from the hidden back of a closed model, whatever
// the winding.
class NearestGrid {
 public:
  // Enters the triangle in every cell whose centre it covers, at the depth
  // of its centre.
  void offer(const ClipVert* tri, const View& view, bool away) {
    float x[3], y[3];
    for (int k = 0; k < 3; ++k) {
      if (!(tri[k].v[2] > view.nearZ)) return;  // crosses the near plane: left out
      const float w = deviceDivisor(view, tri[k].v[2]);
      x[k] = (view.xScale * tri[k].v[0] / w + 1) * kSide / 2;
      y[k] = (view.yScale * tri[k].v[1] / w + 1) * kSide / 2;
    }
    const float z = (tri[0].v[2] + tri[1].v[2] + tri[2].v[2]) / 3;
    const float area = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
    if (area == 0 || !std::isfinite(area)) return;
    const int x0 = std::max(0, int(std::floor(std::fmin(x[0], std::fmin(x[1], x[2])))));
    const int x1 = std::min(kSide - 1, int(std::ceil(std::fmax(x[0], std::fmax(x[1], x[2])))));
    const int y0 = std::max(0, int(std::floor(std::fmin(y[0], std::fmin(y[1], y[2])))));
    const int y1 = std::min(kSide - 1, int(std::ceil(std::fmax(y[0], std::fmax(y[1], y[2])))));
    for (int cy = y0; cy <= y1; ++cy)
      for (int cx = x0; cx <= x1; ++cx) {
        const float px = cx + 0.5f, py = cy + 0.5f;
        bool inside = true;
        for (int k = 0; k < 3 && inside; ++k) {
          const int j = (k + 1) % 3;
          const float e = (x[j] - x[k]) * (py - y[k]) - (px - x[k]) * (y[j] - y[k]);
          inside = area > 0 ? e >= 0 : e <= 0;
        }
        Cell& c = cells_[size_t(cy * kSide + cx)];
        if (inside && z < c.z) c = {z, away, true};
      }
  }
  // The cells of a grid offered the triangles after this one's: a nearer
  // triangle there takes the cell, one as near does not.
  void take(const NearestGrid& later) {
    for (size_t i = 0; i < cells_.size(); ++i)
      if (later.cells_[i].used && later.cells_[i].z < cells_[i].z) cells_[i] = later.cells_[i];
  }
  void count(int* seen, int* away) const {
    for (const Cell& c : cells_) {
      *seen += c.used;
      *away += c.used && c.away;
    }
  }

 private:
  static constexpr int kSide = 48;
  struct Cell {
    float z = 3.4e38f;
    bool away = false, used = false;
  };
  std::array<Cell, kSide * kSide> cells_{};
};

// The texture coordinates of one triangle moved by whole repeats so that
// they start near 0: the texture repeats, and small values keep the
// renderer's fixed-point texture arithmetic in range.
void shiftRepeats(float uv[3][2]) {
  for (int c = 0; c < 2; ++c) {
    const float lo = std::floor(std::fmin(uv[0][c], std::fmin(uv[1][c], uv[2][c])));
    for (int k = 0; k < 3; ++k) uv[k][c] -= lo;
  }
}

// How a model's texture coordinate u along one axis becomes the sampler's
// s. The model formats mean texel i of w to cover [i / w, (i + 1) / w),
// its centre at (i + 0.5) / w; the repeating sampler puts texel i whole at
// s = i / w and blends towards texel i + 1 beyond, so s = u - 0.5 / w.
// The table of a texture clamped or mirrored along either axis is twice
// as wide each way (tableImageOf), which halves s: mirrored, the table
// repeats the texture and its mirror image; clamped, its edge texels run
// on for half a width beyond each edge, and s is held in the middle of
// that run, a quarter width out, which keeps them whole at every level.
struct AxisMap {
  TexWrap wrap = TexWrap::repeat;
  float half = 0;          // half a texel: 0.5 / w
  float scale = 1;         // 1, or 0.5 in a widened table
  float lo = 0, hi = 0;    // the held range of s (clamped axes)
};

AxisMap axisMapOf(TexWrap wrap, int texels, bool widened) {
  AxisMap a;
  const float w = static_cast<float>(texels);
  a.wrap = wrap;
  a.half = 0.5f / w;
  a.scale = widened ? 0.5f : 1.0f;
  a.lo = -0.125f;
  a.hi = 0.625f - 0.5f / w;
  return a;
}

float heldS(const AxisMap& a, float u) { return std::clamp((u - a.half) * a.scale, a.lo, a.hi); }

// Where along u, inside (u0, u1), the held s of a clamped axis turns from
// following u to constant: between these it is linear in u, so cutting a
// triangle there and mapping each corner holds the texture exactly.
int turnsOf(const AxisMap& a, float u0, float u1, float out[2]) {
  if (a.wrap != TexWrap::clamp) return 0;
  int n = 0;
  for (float s : {a.lo, a.hi}) {
    const float u = s / a.scale + a.half;
    if (u > u0 && u < u1) out[n++] = u;
  }
  return n;
}

// The maps of a textured triangle's two axes; false when its texture is not
// read (or not yet), whose coordinates then travel as they are.
bool texMapsOf(const Model& model, const ModelTri& t, AxisMap maps[2]) {
  if (!(t.flags & kTriHasUV) || (t.flags & kTriHasColour)) return false;
  const ModelMaterial& m = model.materials[static_cast<size_t>(t.material)];
  if (m.texture < 0 || static_cast<size_t>(m.texture) >= model.textures.size()) return false;
  const ModelTexture& tex = model.textures[static_cast<size_t>(m.texture)];
  if (tex.width <= 0 || tex.height <= 0) return false;
  const bool widened = tex.wrap[0] != TexWrap::repeat || tex.wrap[1] != TexWrap::repeat;
  maps[0] = axisMapOf(tex.wrap[0], tex.width, widened);
  maps[1] = axisMapOf(tex.wrap[1], tex.height, widened);
  return true;
}

// The repeating (and mirrored) axes of a triangle as the sampler takes
// them, moved by whole repeats of the table to start near 0; clamped axes
// are mapped corner by corner once cut.
void placeRepeats(const AxisMap maps[2], float uv[3][2]) {
  for (int c = 0; c < 2; ++c) {
    if (maps[c].wrap == TexWrap::clamp) continue;
    float s[3];
    for (int k = 0; k < 3; ++k) s[k] = (uv[k][c] - maps[c].half) * maps[c].scale;
    const float lo = std::floor(std::fmin(s[0], std::fmin(s[1], s[2])));
    for (int k = 0; k < 3; ++k) uv[k][c] = s[k] - lo;
  }
}

constexpr int kSlotU = 6;  // the texture coordinates in a ClipVert
constexpr int kPieceVerts = 16;

// The part of polygon in[0..n) where value `slot` is at most c (below) or
// at least c, into out (room for kPieceVerts); 0 when less than a
// triangle is left. The cut point is computed from the corner with the
// smaller value, so that a neighbour sharing the edge is cut at the same point.
int cutAt(const ClipVert* in, int n, int slot, float c, bool below, ClipVert* out) {
  int count = 0;
  for (int i = 0; i < n && count + 2 <= kPieceVerts; ++i) {
    const ClipVert& cur = in[i];
    const ClipVert& next = in[(i + 1) % n];
    const bool curIn = below ? cur.v[slot] <= c : cur.v[slot] >= c;
    const bool nextIn = below ? next.v[slot] <= c : next.v[slot] >= c;
    if (curIn) out[count++] = cur;
    if (curIn != nextIn && cur.v[slot] != next.v[slot] && cur.v[slot] != c && next.v[slot] != c) {
      const ClipVert& a = cur.v[slot] < next.v[slot] ? cur : next;
      const ClipVert& b = cur.v[slot] < next.v[slot] ? next : cur;
      const float t = (c - a.v[slot]) / (b.v[slot] - a.v[slot]);
      ClipVert p;
      for (int k = 0; k < kClipVals; ++k) p.v[k] = a.v[k] + (b.v[k] - a.v[k]) * t;
      p.v[slot] = c;
      out[count++] = p;
    }
  }
  return count >= 3 ? count : 0;
}

// Cuts the polygon along the turns of the held axes from `axis` on, maps
// each piece's held coordinates at its corners and hands it on as triangles.
template <typename Emit>
void cutHeld(const AxisMap maps[2], const ClipVert* poly, int n, int axis, Emit& emit) {
  if (axis == 2) {
    ClipVert piece[kPieceVerts];
    for (int k = 0; k < n; ++k) {
      piece[k] = poly[k];
      for (int c = 0; c < 2; ++c)
        if (maps[c].wrap == TexWrap::clamp) piece[k].v[kSlotU + c] = heldS(maps[c], poly[k].v[kSlotU + c]);
    }
    for (int k = 1; k + 1 < n; ++k) {
      const ClipVert tri[3] = {piece[0], piece[k], piece[k + 1]};
      emit(tri);
    }
    return;
  }
  const int slot = kSlotU + axis;
  float u0 = poly[0].v[slot], u1 = u0;
  for (int k = 1; k < n; ++k) u0 = std::fmin(u0, poly[k].v[slot]), u1 = std::fmax(u1, poly[k].v[slot]);
  float turns[2];
  const int count = turnsOf(maps[axis], u0, u1, turns);
  ClipVert rest[kPieceVerts], piece[kPieceVerts], next[kPieceVerts];
  int restCount = n;
  std::copy(poly, poly + n, rest);
  for (int i = 0; i < count && restCount >= 3; ++i) {
    const int below = cutAt(rest, restCount, slot, turns[i], true, piece);
    if (below >= 3) cutHeld(maps, piece, below, axis + 1, emit);
    restCount = cutAt(rest, restCount, slot, turns[i], false, next);
    std::copy(next, next + restCount, rest);
  }
  if (restCount >= 3) cutHeld(maps, rest, restCount, axis + 1, emit);
}

}  // namespace

float maxTexCoord(const Model& model) {
  float most = 0;
  for (const ModelTri& t : model.tris) {
    if (!(t.flags & kTriHasUV) || model.materials[static_cast<size_t>(t.material)].texture < 0) continue;
    float uv[3][2];
    for (int k = 0; k < 3; ++k) uv[k][0] = t.uv[k][0], uv[k][1] = t.uv[k][1];
    AxisMap maps[2];
    if (texMapsOf(model, t, maps)) {
      placeRepeats(maps, uv);
      for (int c = 0; c < 2; ++c)
        if (maps[c].wrap == TexWrap::clamp)
          for (int k = 0; k < 3; ++k) uv[k][c] = 1.0f;  // held within -1/8..5/8
    } else {
      shiftRepeats(uv);
    }
    for (int k = 0; k < 3; ++k) most = std::fmax(most, std::fmax(std::fabs(uv[k][0]), std::fabs(uv[k][1])));
  }
  return most;
}

namespace {

// The triangles [begin, end) of the model into scene, and the nearest of
// them in each cell into nearest.
template <typename Part>
void buildPart(const Model& model, size_t begin, size_t end, const View& view, const Projection& proj, Part* scene,
               Facing facing, NearestGrid* grid) {
  const ClipVolume volume = clipVolumeOf(view);
  NearestGrid& nearest = *grid;
  ClipVert tri[3];
  ClipVert out[kMaxClipVerts];
  // Room for every triangle whole, once: most are, and pages never
  // written cost nothing.
  scene->polys.reserve(scene->polys.size() + (end - begin));
  scene->values.reserve(scene->values.size() + (end - begin) * 3 * kSceneVals);
  for (size_t i = begin; i < end; ++i) {
    const ModelTri& t = model.tris[i];
    float uv[3][2];
    for (int k = 0; k < 3; ++k) uv[k][0] = t.uv[k][0], uv[k][1] = t.uv[k][1];
    AxisMap maps[2];
    const bool mapped = texMapsOf(model, t, maps);
    if (mapped) {
      placeRepeats(maps, uv);
    } else {
      shiftRepeats(uv);
    }
    for (int k = 0; k < 3; ++k) {
      const Vec3 p = toEye(view, t.p[k]);
      const Vec3 n = normalToEye(view, t.n[k]);
      tri[k] = {{p.x, p.y, p.z, n.x, n.y, n.z, uv[k][0], uv[k][1], float(t.colour[k][0]), float(t.colour[k][1]),
                 float(t.colour[k][2]), float(t.colour[k][3])}};
    }
    const bool away = facesAway(tri, view.ortho);
    bool seen = false;
    // One clipped piece of the triangle (or of its cuts along held texture axes).
    auto emit = [&](const ClipVert* piece) {
      const int count = clipPolygon(volume, piece, 3, out);
      if (count == 0) return;
      seen = true;
      if (away && facing == Facing::twoSided)
        for (int k = 0; k < count; ++k)
          for (int i = 3; i < 6; ++i) out[k].v[i] = -out[k].v[i];
      scene->polys.push_back({t.material, static_cast<int>(scene->values.size() / kSceneVals), count, t.flags});
      double twiceArea = 0;
      DevicePoint prev = projectPoint(proj, out[count - 1]);
      for (int k = 0; k < count; ++k) {
        const DevicePoint d = projectPoint(proj, out[k]);
        twiceArea += double(prev.x) * d.y - double(d.x) * prev.y;
        prev = d;
        // Clipping interpolates normals linearly; bring them back to unit length.
        const Vec3 n = normalise({out[k].v[3], out[k].v[4], out[k].v[5]});
        // Under perspective the renderer interpolates u / z across the screen
        // and multiplies by the depth per pixel: u * texScale * 128 / z.
        const float texDiv = texFactor(proj, out[k].v[2]);
        float row[kSceneVals];
        row[slot::x] = d.x;
        row[slot::y] = d.y;
        row[slot::nx] = n.x;
        row[slot::ny] = n.y;
        row[slot::depth] = d.depth;
        row[slot::nz] = n.z;
        row[slot::u] = out[k].v[6] * texDiv;
        row[slot::v] = out[k].v[7] * texDiv;
        for (int c = 0; c < 4; ++c) row[slot::colour + c] = out[k].v[8 + c];
        scene->values.insert(scene->values.end(), row, row + kSceneVals);
      }
      scene->area += std::fabs(twiceArea) / 2 * (proj.width / 2) * (proj.height / 2);
    };
    if (mapped && (maps[0].wrap == TexWrap::clamp || maps[1].wrap == TexWrap::clamp))
      cutHeld(maps, tri, 3, 0, emit);
    else
      emit(tri);
    if (!seen) {
      ++scene->culled;
      continue;
    }
    nearest.offer(tri, view, away);
  }
}

// Triangles a thread takes at the least.
constexpr size_t kPartTriangles = 65536;

// Room for a thread's part of the scene straight from the system, given
// back whole when let go: the allocator's pools (one a thread) and its
// thresholds stay as a build on one thread leaves them.
template <typename T>
struct MappedRoom {
  using value_type = T;
  MappedRoom() = default;
  template <typename U>
  MappedRoom(const MappedRoom<U>&) {}
  T* allocate(size_t n) {
    void* p = mmap(nullptr, n * sizeof(T), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t n) { munmap(p, n * sizeof(T)); }
  bool operator==(const MappedRoom&) const { return true; }
};
struct ScenePart {
  std::vector<float, MappedRoom<float>> values;
  std::vector<ScenePoly, MappedRoom<ScenePoly>> polys;
  int culled = 0;
  double area = 0;
};

}  // namespace

void buildScene(const Model& model, const View& view, const Projection& proj, Scene* scene, Facing facing,
                int threads) {
  const size_t count = model.tris.size();
  const size_t parts = std::clamp<size_t>(count / kPartTriangles, 1, size_t(std::max(threads, 1)));
  if (parts == 1) {
    NearestGrid nearest;
    buildPart(model, 0, count, view, proj, scene, facing, &nearest);
    nearest.count(&scene->frontFacing, &scene->backFacing);
    return;
  }
  // Each part on a thread of its own (the first on this one), then joined
  // in the order of the triangles: the same polygons in the same order, the
  // same nearest triangle in each cell (the first of the nearest).
  std::vector<ScenePart> pieces(parts);
  std::vector<NearestGrid> grids(parts);
  std::vector<std::exception_ptr> failed(parts);
  auto run = [&](size_t p) {
    try {
      buildPart(model, count * p / parts, count * (p + 1) / parts, view, proj, &pieces[p], facing, &grids[p]);
    } catch (...) {
      failed[p] = std::current_exception();
    }
  };
  std::vector<std::thread> workers;
  std::vector<bool> started(parts, false);
  for (size_t p = 1; p < parts; ++p) {
    try {
      workers.emplace_back(run, p);
      started[p] = true;
    } catch (const std::system_error&) {
      break;  // no more threads: this one does the rest
    }
  }
  run(0);
  for (std::thread& w : workers) w.join();
  for (size_t p = 1; p < parts; ++p)
    if (!started[p]) run(p);
  for (const std::exception_ptr& e : failed)
    if (e) std::rethrow_exception(e);
  size_t polys = scene->polys.size(), values = scene->values.size();
  for (const ScenePart& piece : pieces) polys += piece.polys.size(), values += piece.values.size();
  scene->polys.reserve(polys);
  scene->values.reserve(values);
  NearestGrid nearest;
  for (size_t p = 0; p < parts; ++p) {
    ScenePart& piece = pieces[p];
    const int first = static_cast<int>(scene->values.size() / kSceneVals);
    for (ScenePoly poly : piece.polys) {
      poly.first += first;
      scene->polys.push_back(poly);
    }
    scene->values.insert(scene->values.end(), piece.values.begin(), piece.values.end());
    scene->culled += piece.culled;
    scene->area += piece.area;
    nearest.take(grids[p]);
    piece = ScenePart();
  }
  nearest.count(&scene->frontFacing, &scene->backFacing);
}
