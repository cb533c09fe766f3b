#include "tools/modelimport/scene_build.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "tools/modelimport/clip.h"

namespace {
// Faces whose normals point away from the eye: the normals are then taken
// from the other side (two-sided lighting) or counted.
bool facesAway(const ClipVert* tri) {
  float sum = 0;
  for (int k = 0; k < 3; ++k) {
    const Vec3 toEye = normalise({-tri[k].v[0], -tri[k].v[1], -tri[k].v[2]});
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
      x[k] = (view.xScale * tri[k].v[0] / tri[k].v[2] + 1) * kSide / 2;
      y[k] = (view.yScale * tri[k].v[1] / tri[k].v[2] + 1) * kSide / 2;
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
// A clamped axis holds s where the edge texels stand whole: 1/32 texel in
// from texel 0 and texel w - 1, so that the sampler's 4-bit blend to the
// far side stays 0 over rounding either way. A mirrored axis folds u into
// 0..1 first and is then held the same way.
struct AxisMap {
  TexWrap wrap = TexWrap::repeat;
  float half = 0;        // half a texel: 0.5 / w
  float lo = 0, hi = 0;  // the held range of s (clamped and mirrored axes)
};

AxisMap axisMapOf(TexWrap wrap, int texels) {
  AxisMap a;
  const float w = static_cast<float>(texels);
  a.wrap = wrap;
  a.half = 0.5f / w;
  a.lo = 1.0f / (32.0f * w);
  a.hi = (w - 1.0f + 1.0f / 32.0f) / w;
  return a;
}

float heldS(const AxisMap& a, float u) {
  float t = u;
  if (a.wrap == TexWrap::mirror) {
    const float m = u - 2.0f * std::floor(u * 0.5f);
    t = m <= 1.0f ? m : 2.0f - m;
  }
  return std::clamp(t - a.half, a.lo, a.hi);
}

constexpr int kMaxTurns = 64;  // per axis and triangle; beyond, the axis is taken as repeating

// Where along u, inside (u0, u1), the held s turns from constant to
// following u or back: between these it is linear in u, so cutting a
// triangle there and mapping each corner carries the held texture exactly.
// Sorted; -1 when there are more than kMaxTurns.
int turnsOf(const AxisMap& a, float u0, float u1, float* out) {
  if (a.wrap == TexWrap::repeat || !(u1 > u0)) return 0;
  const float up = a.lo + a.half, down = a.hi + a.half;  // u where s reaches lo and hi
  int n = 0;
  auto add = [&](float u) {
    if (!(u > u0 && u < u1)) return true;
    if (n == kMaxTurns) return false;
    out[n++] = u;
    return true;
  };
  if (a.wrap == TexWrap::clamp) {
    if (!add(up) || !add(down)) return -1;
  } else {
    // Mirrored: the fold runs up over [2k, 2k + 1] and down over [2k + 1, 2k + 2].
    if (!(u1 - u0 < kMaxTurns / 2)) return -1;
    const double first = std::floor(u0 * 0.5);
    for (int i = 0; 2 * (first + i) <= u1; ++i) {
      if (i == kMaxTurns) return -1;  // steps too fine for the values' precision
      const auto k = static_cast<float>(2 * (first + i));
      if (!add(k + up) || !add(k + down) || !add(k + 2 - down) || !add(k + 2 - up)) return -1;
    }
  }
  std::sort(out, out + n);
  return static_cast<int>(std::unique(out, out + n) - out);
}

// The maps of a textured triangle's two axes; false when its texture is not
// made into a table (or not yet), whose coordinates then travel as they are.
bool texMapsOf(const Model& model, const ModelTri& t, AxisMap maps[2]) {
  if (!(t.flags & kTriHasUV) || (t.flags & kTriHasColour)) return false;
  const ModelMaterial& m = model.materials[static_cast<size_t>(t.material)];
  if (m.texture < 0 || static_cast<size_t>(m.texture) >= model.textures.size()) return false;
  const ModelTexture& tex = model.textures[static_cast<size_t>(m.texture)];
  if (tex.width <= 0 || tex.height <= 0) return false;
  maps[0] = axisMapOf(m.wrap[0], tex.width);
  maps[1] = axisMapOf(m.wrap[1], tex.height);
  return true;
}

// The repeating axes of a triangle as the sampler takes them, moved by
// whole repeats to start near 0; a held axis whose triangle spans too many
// turns to cut is taken as repeating.
void placeRepeats(AxisMap maps[2], float uv[3][2]) {
  for (int c = 0; c < 2; ++c) {
    const float u0 = std::fmin(uv[0][c], std::fmin(uv[1][c], uv[2][c]));
    const float u1 = std::fmax(uv[0][c], std::fmax(uv[1][c], uv[2][c]));
    float turns[kMaxTurns];
    if (maps[c].wrap != TexWrap::repeat && turnsOf(maps[c], u0, u1, turns) >= 0) continue;
    maps[c].wrap = TexWrap::repeat;
    const float lo = std::floor(u0 - maps[c].half);
    for (int k = 0; k < 3; ++k) uv[k][c] = uv[k][c] - maps[c].half - lo;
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
        if (maps[c].wrap != TexWrap::repeat) piece[k].v[kSlotU + c] = heldS(maps[c], poly[k].v[kSlotU + c]);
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
  float turns[kMaxTurns];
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
        if (maps[c].wrap != TexWrap::repeat)
          for (int k = 0; k < 3; ++k) uv[k][c] = 1.0f;  // held within 0..1
    } else {
      shiftRepeats(uv);
    }
    for (int k = 0; k < 3; ++k) most = std::fmax(most, std::fmax(std::fabs(uv[k][0]), std::fabs(uv[k][1])));
  }
  return most;
}

void buildScene(const Model& model, const View& view, const Projection& proj, Scene* scene, Facing facing) {
  const ClipVolume volume = clipVolumeOf(view);
  NearestGrid nearest;
  ClipVert tri[3];
  ClipVert out[kMaxClipVerts];
  for (const ModelTri& t : model.tris) {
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
    const bool away = facesAway(tri);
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
        // The renderer interpolates u / z across the screen and multiplies by
        // the depth per pixel: u * texScale * 128 / z.
        const float texDiv = proj.texScale * 128.0f / out[k].v[2];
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
    if (mapped && (maps[0].wrap != TexWrap::repeat || maps[1].wrap != TexWrap::repeat))
      cutHeld(maps, tri, 3, 0, emit);
    else
      emit(tri);
    if (!seen) {
      ++scene->culled;
      continue;
    }
    nearest.offer(tri, view, away);
  }
  nearest.count(&scene->frontFacing, &scene->backFacing);
}
