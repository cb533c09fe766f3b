// Ambient occlusion against fixtures whose hidden share follows by hand,
// and the tone curve.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>

#include "render/ambient_occlusion.h"
#include "render/vertex_light.h"

namespace {
void addQuad(Model* m, Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 n) {
  for (const auto& t : {std::array<Vec3, 3>{a, b, c}, std::array<Vec3, 3>{a, c, d}}) {
    ModelTri tri{};
    for (int k = 0; k < 3; ++k) tri.p[k] = t[size_t(k)], tri.n[k] = n;
    tri.material = 0;
    m->tris.push_back(tri);
  }
}
// A floor from x = x0 to 1 (z from -1 to 1) facing up, in two quads that
// meet along z = 0, and optionally a wall two high standing on x = 0.
Model floorAndWall(float x0, bool wall) {
  Model m;
  m.materials.push_back(ModelMaterial{{200, 100, 50, 255}});
  addQuad(&m, {x0, 0, -1}, {x0, 0, 0}, {1, 0, 0}, {1, 0, -1}, {0, 1, 0});
  addQuad(&m, {x0, 0, 0}, {x0, 0, 1}, {1, 0, 1}, {1, 0, 0}, {0, 1, 0});
  if (wall) addQuad(&m, {0, 0, -1}, {0, 2, -1}, {0, 2, 1}, {0, 0, 1}, {1, 0, 0});
  m.boxMin = {wall ? 0.0f : x0, 0, -1};
  m.boxMax = {1, wall ? 2.0f : 0.0f, 1};
  return m;
}
}  // namespace

TEST(Occlusion, OpenPlaneSeesItsWholeHemisphere) {
  std::vector<float> occ;
  ASSERT_EQ(cornerOcclusion(floorAndWall(0, false), 64, 10, 2, &occ), 0);
  ASSERT_EQ(occ.size(), 12u);
  for (float o : occ) EXPECT_EQ(o, 0.0f);
}

TEST(Occlusion, FloorAtAWallsFootIsHalfHiddenAndSharedCornersAgree) {
  // The floor corner at the middle of the wall's foot (x = 0.01, z = 0):
  // the wall, reaching past every ray, hides the half of the hemisphere on
  // its side (cosine-weighted) but for grazing rays: 0.5. At the wall's
  // end (z = -1) it covers only the half of that side beyond z = -1: 0.25.
  // At x = 1 the wall, 1 away and 2 high, hides less.
  const Model m = floorAndWall(0.01f, true);
  std::vector<float> occ, again;
  ASSERT_EQ(cornerOcclusion(m, 256, 100, 3, &occ), 0);
  EXPECT_NEAR(occ[1], 0.5f, 0.04f);
  EXPECT_NEAR(occ[0], 0.25f, 0.04f);
  EXPECT_GT(occ[2], 0.02f);
  EXPECT_LT(occ[2], 0.25f);
  // The same corners, (x0, 0, 0) and (1, 0, 0), in all three floor
  // triangles that hold each: one value, so that the quads meet without a
  // step.
  EXPECT_EQ(occ[1], occ[6]);
  EXPECT_EQ(occ[1], occ[9]);
  EXPECT_EQ(occ[2], occ[4]);
  EXPECT_EQ(occ[2], occ[11]);
  // The same rays every run, whatever the threads.
  ASSERT_EQ(cornerOcclusion(m, 256, 100, 1, &again), 0);
  EXPECT_EQ(occ, again);
  // A reach shorter than the wall's distance from x = 1 sees nothing of it
  // there; the foot is still half hidden.
  ASSERT_EQ(cornerOcclusion(m, 256, 0.5f, 2, &again), 0);
  EXPECT_EQ(again[2], 0.0f);
  EXPECT_NEAR(again[1], 0.5f, 0.06f);
}

TEST(ToneMap, KeepsWhatIsBelowTheKneeAndNeverReachesFull) {
  for (float y : {0.0f, 0.25f, 0.5f, 0.6f}) EXPECT_EQ(toneMapped(y), y);
  float last = toneMapped(0.6f);
  for (float y = 0.61f; y < 4; y *= 1.1f) {
    const float t = toneMapped(y);
    EXPECT_GT(t, last) << y;
    EXPECT_LT(t, 1.0f) << y;
    EXPECT_LE(t, y) << y;
    last = t;
  }
  EXPECT_LE(toneMapped(100.0f), 1.0f);
  // Slope 1 at the knee: no kink where the curve begins.
  EXPECT_NEAR((toneMapped(0.601f) - toneMapped(0.6f)) / 0.001f, 1.0f, 0.01f);
  // 0.6 + 0.4 (1 - e^-1) one knee-width (0.4) past it.
  EXPECT_NEAR(toneMapped(1.0f), 0.6f + 0.4f * (1 - std::exp(-1.0f)), 1e-5f);
}

namespace {
// A closed box of 12 triangles, 4 x 1 x 1: its long edges split, its short
// ones not.
Model box() {
  Model m;
  m.materials.push_back(ModelMaterial{{255, 255, 255, 255}});
  const Vec3 c[8] = {{0, 0, 0}, {4, 0, 0}, {4, 1, 0}, {0, 1, 0}, {0, 0, 1}, {4, 0, 1}, {4, 1, 1}, {0, 1, 1}};
  const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 4, 7, 3}, {1, 2, 6, 5}};
  for (const auto& f : faces) {
    const Vec3 n = normalise(cross(c[f[1]] - c[f[0]], c[f[2]] - c[f[0]]));
    addQuad(&m, c[f[0]], c[f[1]], c[f[2]], c[f[3]], n);
  }
  m.boxMin = {0, 0, 0};
  m.boxMax = {4, 1, 1};
  return m;
}
double area(const Model& m) {
  double sum = 0;
  for (const ModelTri& t : m.tris) sum += length(cross(t.p[1] - t.p[0], t.p[2] - t.p[0])) / 2;
  return sum;
}
// Every edge, taken by its two corners bit for bit, is used once each way
// round: the surface is closed and has no T-junctions (cracks).
void expectClosed(const Model& m) {
  std::map<std::array<float, 6>, int> uses;
  for (const ModelTri& t : m.tris)
    for (int e = 0; e < 3; ++e) {
      const Vec3 a = t.p[e], b = t.p[(e + 1) % 3];
      ++uses[{a.x, a.y, a.z, b.x, b.y, b.z}];
    }
  for (const auto& [edge, count] : uses) {
    EXPECT_EQ(count, 1);
    const auto back = uses.find({edge[3], edge[4], edge[5], edge[0], edge[1], edge[2]});
    ASSERT_NE(back, uses.end()) << "an edge with no neighbour: a crack";
    EXPECT_EQ(back->second, 1);
  }
}
}  // namespace

TEST(SplitLongEdges, HalvesLongEdgesWithoutCracksAndKeepsTheLastTriangles) {
  Model m = box();
  expectClosed(m);
  ModelTri last{};
  last.p[1] = {9, 0, 0}, last.p[2] = {0, 9, 0};
  m.tris.push_back(last);  // a ground, to be left whole and last
  splitLongEdges(&m, 12, 0.6f, 100000);
  ASSERT_GT(m.tris.size(), 13u);
  EXPECT_EQ(m.tris.back().p[1].x, 9.0f);
  m.tris.pop_back();
  expectClosed(m);
  EXPECT_NEAR(area(m), 2 * (4 + 4 + 1), 1e-4);
  for (const ModelTri& t : m.tris) {
    for (int e = 0; e < 3; ++e) EXPECT_LE(length(t.p[e] - t.p[(e + 1) % 3]), 0.6f * 1.0001f);
    // The winding and the normals stay those of the face.
    EXPECT_GT(dot(cross(t.p[1] - t.p[0], t.p[2] - t.p[0]), t.n[0]), 0);
  }
  // A budget stops at the longest edges, still without cracks.
  Model few = box();
  splitLongEdges(&few, 12, 0.6f, 40);
  EXPECT_GT(few.tris.size(), 12u);
  EXPECT_LE(few.tris.size(), 40u);
  expectClosed(few);
  EXPECT_NEAR(area(few), 2 * (4 + 4 + 1), 1e-4);
}
