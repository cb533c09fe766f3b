// Clipping triangles to the view pyramid: what is kept, where it is cut,
// and that every value travels with the position.
#include "importer/clip.h"

#include <gtest/gtest.h>

#include <cstring>

#include "importer/camera.h"
#include "importer/project.h"
#include "importer/scene_build.h"

namespace {

// A 90-degree pyramid (|x| <= z, |y| <= z) from z = 1 to z = 10.
View squareView() {
  View v{};
  v.nearZ = 1;
  v.farZ = 10;
  v.xScale = 1;
  v.yScale = 1;
  v.width = v.height = 64;
  return v;
}

// The carried values are affine in the position, so linear interpolation
// along any edge must keep them equal to the function of the new position.
ClipVert vert(float x, float y, float z) { return {{x, y, z, 2 * x + 1, y - z, 3 * z}}; }

bool inside(const ClipVolume& volume, const ClipVert& v) {
  for (const ClipPlane& p : volume)
    if (p.a * v.v[0] + p.b * v.v[1] + p.c * v.v[2] + p.d < -1e-4f) return false;
  return true;
}

struct ClipCase {
  const char* why;
  ClipVert tri[3];
  int want;  // vertices left
};
const ClipCase kCases[] = {
    {"wholly inside: unchanged", {vert(0, 0, 2), vert(1, 0, 3), vert(0, 1, 4)}, 3},
    {"one corner before the near plane: a quad", {vert(0, 0, 0.5f), vert(0.5f, 0, 3), vert(-0.5f, 0.5f, 3)}, 4},
    {"two corners before the near plane: a triangle", {vert(0, 0, 0.2f), vert(0.1f, 0, 0.5f), vert(0, 0.5f, 4)},
     3},
    {"across the left and right planes: a pentagon", {vert(-8, 0, 5), vert(8, 0, 5), vert(0, 3, 5)}, 5},
    {"beyond the far plane", {vert(0, 0, 11), vert(1, 0, 12), vert(0, 1, 20)}, 0},
    {"wholly right of the pyramid", {vert(5, 0, 2), vert(6, 1, 3), vert(9, 0, 4)}, 0},
    {"behind the eye", {vert(0, 0, -2), vert(1, 0, -3), vert(0, 1, -4)}, 0},
};

TEST(ClipPolygon, KeepsWhatIsInsideAndInterpolatesEveryValue) {
  const ClipVolume volume = clipVolumeOf(squareView());
  for (const ClipCase& c : kCases) {
    SCOPED_TRACE(c.why);
    ClipVert out[kMaxClipVerts];
    const int n = clipPolygon(volume, c.tri, 3, out);
    ASSERT_EQ(n, c.want);
    for (int i = 0; i < n; ++i) {
      SCOPED_TRACE(i);
      EXPECT_TRUE(inside(volume, out[i])) << out[i].v[0] << ", " << out[i].v[1] << ", " << out[i].v[2];
      const ClipVert want = vert(out[i].v[0], out[i].v[1], out[i].v[2]);
      for (int k = 3; k < kClipVals; ++k) EXPECT_NEAR(out[i].v[k], want.v[k], 1e-4f) << "value " << k;
    }
  }
}

TEST(ClipPolygon, CutsTheNearPlaneWhereTheEdgeCrossesIt) {
  const ClipVolume volume = clipVolumeOf(squareView());
  // Edge (0, 0, 0) -> (0, 0.8, 4) crosses z = 1 at y = 0.2.
  const ClipVert tri[3] = {vert(0, 0, 0), vert(0, 0.8f, 4), vert(0.5f, 0, 4)};
  ClipVert out[kMaxClipVerts];
  const int n = clipPolygon(volume, tri, 3, out);
  ASSERT_EQ(n, 4);
  int onNear = 0;
  for (int i = 0; i < n; ++i) {
    if (out[i].v[2] != 1.0f) continue;
    ++onNear;
    const bool fromFirstEdge = out[i].v[0] == 0.0f;
    EXPECT_FLOAT_EQ(out[i].v[1], fromFirstEdge ? 0.2f : 0.0f);
    EXPECT_FLOAT_EQ(out[i].v[0], fromFirstEdge ? 0.0f : 0.125f);
    EXPECT_FLOAT_EQ(out[i].v[5], 3.0f);
  }
  EXPECT_EQ(onNear, 2);
}

TEST(ClipPolygon, TakesOnlyTriangles) {
  const ClipVolume volume = clipVolumeOf(squareView());
  const ClipVert quad[4] = {vert(0, 0, 2), vert(1, 0, 2), vert(1, 1, 2), vert(0, 1, 2)};
  ClipVert out[kMaxClipVerts];
  EXPECT_EQ(clipPolygon(volume, quad, 2, out), 0);
  EXPECT_EQ(clipPolygon(volume, quad, 4, out), 0);
}

}  // namespace

// A large scene built on several threads is the scene built on one: the
// same polygons and values in the same order, the same counts, the same
// nearest triangles. The model has triangles wholly in view, cut by the
// near plane and the sides, wholly outside and facing either way, more
// than the threads take apart, and one before them all whose copy comes
// last.
TEST(BuildScene, OnManyThreadsAsOnOne) {
  Model model;
  model.materials.push_back(ModelMaterial{});
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return float(seed >> 8) / float(1 << 24) * 2.0f - 1.0f;
  };
  for (int i = 0; i < 300000; ++i) {
    ModelTri t{};
    const Vec3 c{next() * 3, next() * 3, next() * 3};
    for (int k = 0; k < 3; ++k) {
      t.p[k] = {c.x + next() * 0.2f, c.y + next() * 0.2f, c.z + next() * 0.2f};
      t.n[k] = normalise({next(), next(), next()});
    }
    model.tris.push_back(t);
  }
  // Copies far behind their originals, facing the other way: where the
  // nearest triangles of a cell tie, the first one counts. The first
  // triangle lies before the eye across much of the view.
  model.tris[0].p[0] = {-0.5f, -0.5f, 3.3f};
  model.tris[0].p[1] = {1.5f, -0.4f, 3.3f};
  model.tris[0].p[2] = {0.4f, 1.2f, 3.3f};
  for (size_t i = 0; i < 300000; i += 50) {
    ModelTri t = model.tris[i];
    for (Vec3& n : t.n) n = n * -1.0f;
    model.tris.push_back(t);
  }
  model.boxMin = {-3, -3, -3};
  model.boxMax = {3, 3, 3};
  CameraSpec camera;
  camera.width = 320;
  camera.height = 240;
  camera.haveEye = true;
  camera.eye = {0.5f, 0.3f, 7.0f};  // the cloud fills the view and more
  View view;
  ASSERT_EQ(setupView(camera, model.boxMin, model.boxMax, &view), 0);
  const Projection proj = projectionOf(view);
  for (Facing facing : {Facing::keep, Facing::twoSided}) {
    Scene one, many;
    buildScene(model, view, proj, &one, facing, 1);
    buildScene(model, view, proj, &many, facing, 7);
    ASSERT_GT(one.polys.size(), size_t{50000});
    ASSERT_GT(one.culled, 1000);
    ASSERT_EQ(one.polys.size(), many.polys.size());
    for (size_t i = 0; i < one.polys.size(); ++i) {
      ASSERT_EQ(one.polys[i].first, many.polys[i].first) << i;
      ASSERT_EQ(one.polys[i].count, many.polys[i].count) << i;
    }
    ASSERT_EQ(one.values.size(), many.values.size());
    EXPECT_EQ(std::memcmp(one.values.data(), many.values.data(), one.values.size() * sizeof(float)), 0);
    EXPECT_EQ(one.culled, many.culled);
    EXPECT_EQ(one.frontFacing, many.frontFacing);
    EXPECT_EQ(one.backFacing, many.backFacing);
    EXPECT_GT(one.frontFacing, 0);
    EXPECT_GT(many.area, 0);
  }
}
