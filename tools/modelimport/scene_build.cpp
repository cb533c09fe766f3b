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
}  // namespace

float maxTexCoord(const Model& model) {
  float most = 0;
  for (const ModelTri& t : model.tris) {
    if (!(t.flags & kTriHasUV) || model.materials[static_cast<size_t>(t.material)].texture < 0) continue;
    float uv[3][2];
    for (int k = 0; k < 3; ++k) uv[k][0] = t.uv[k][0], uv[k][1] = t.uv[k][1];
    shiftRepeats(uv);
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
    shiftRepeats(uv);
    for (int k = 0; k < 3; ++k) {
      const Vec3 p = toEye(view, t.p[k]);
      const Vec3 n = normalToEye(view, t.n[k]);
      tri[k] = {{p.x, p.y, p.z, n.x, n.y, n.z, uv[k][0], uv[k][1], float(t.colour[k][0]), float(t.colour[k][1]),
                 float(t.colour[k][2]), float(t.colour[k][3])}};
    }
    const int count = clipPolygon(volume, tri, 3, out);
    if (count == 0) {
      ++scene->culled;
      continue;
    }
    const bool away = facesAway(tri);
    nearest.offer(tri, view, away);
    if (away) {
      if (facing == Facing::twoSided)
        for (int k = 0; k < count; ++k)
          for (int i = 3; i < 6; ++i) out[k].v[i] = -out[k].v[i];
    }
    scene->polys.push_back({t.material, static_cast<int>(scene->values.size() / kSceneVals), count, t.flags});
    for (int k = 0; k < count; ++k) {
      const DevicePoint d = projectPoint(proj, out[k]);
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
  }
  nearest.count(&scene->frontFacing, &scene->backFacing);
}
