#include "importer/clip.h"

namespace {

float distanceTo(const ClipPlane& p, const ClipVert& v) { return p.a * v.v[0] + p.b * v.v[1] + p.c * v.v[2] + p.d; }

ClipVert lerp(const ClipVert& a, const ClipVert& b, float t) {
  ClipVert out;
  for (int i = 0; i < kClipVals; ++i) out.v[i] = a.v[i] + (b.v[i] - a.v[i]) * t;
  return out;
}

// One Sutherland-Hodgman pass. The cut point is computed from the inside
// vertex towards the outside one whichever way the edge runs, so an edge
// shared by two polygons is cut at the same point in both.
// Rounding can make a thin polygon slightly non-convex, which may yield more
// crossings than a convex one has: -1 when out would overflow.
int clipToPlane(const ClipPlane& plane, const ClipVert* in, int n, ClipVert* out, int room) {
  int count = 0;
  for (int i = 0; i < n; ++i) {
    if (count + 2 > room) return -1;
    const ClipVert& cur = in[i];
    const ClipVert& next = in[(i + 1) % n];
    const float dc = distanceTo(plane, cur);
    const float dn = distanceTo(plane, next);
    if (dc >= 0) out[count++] = cur;
    if ((dc >= 0) != (dn >= 0)) {
      out[count++] = dc >= 0 ? lerp(cur, next, dc / (dc - dn)) : lerp(next, cur, dn / (dn - dc));
    }
  }
  return count;
}

// Working room beyond the convex bound, for the rounding case above.
constexpr int kWorkVerts = 2 * kMaxClipVerts + 2;

}  // namespace

ClipVolume clipVolumeOf(const View& view) {
  if (view.ortho)
    return {{
        {0, 0, 1, -view.nearZ},
        {0, 0, -1, view.farZ},
        {view.xScale, 0, 0, 1},   // left: device x >= -1
        {-view.xScale, 0, 0, 1},  // right
        {0, view.yScale, 0, 1},   // bottom
        {0, -view.yScale, 0, 1},  // top
    }};
  return {{
      {0, 0, 1, -view.nearZ},
      {0, 0, -1, view.farZ},
      {view.xScale, 0, 1, 0},   // left: device x >= -1
      {-view.xScale, 0, 1, 0},  // right: device x <= 1
      {0, view.yScale, 1, 0},   // bottom
      {0, -view.yScale, 1, 0},  // top
  }};
}

int clipPolygon(const ClipVolume& volume, const ClipVert* in, int n, ClipVert* out) {
  if (n != 3) return 0;
  // Wholly inside every plane (most triangles of a model in view): each
  // pass would hand the corners on as they are.
  bool inside = true;
  for (const ClipPlane& plane : volume)
    for (int i = 0; i < n && inside; ++i) inside = distanceTo(plane, in[i]) >= 0;
  if (inside) {
    for (int i = 0; i < n; ++i) out[i] = in[i];
    return n;
  }
  std::array<ClipVert, kWorkVerts> work[2];
  for (int i = 0; i < n; ++i) work[0][i] = in[i];
  int count = n, from = 0;
  for (const ClipPlane& plane : volume) {
    count = clipToPlane(plane, work[from].data(), count, work[1 - from].data(), kWorkVerts);
    from = 1 - from;
    if (count < 3) return 0;
  }
  if (count > kMaxClipVerts) return 0;
  for (int i = 0; i < count; ++i) out[i] = work[from][i];
  return count;
}
