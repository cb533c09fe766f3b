/*
 * Checks the way from a packet file to triangles, and the triangle file's reader against its
 * writer. The first test writes two lists with writeScene, converts them with packetsToTriangles
 * and compares the flat vertex array, in which three entries in a row make one triangle. The
 * others cover a missing input and a cycle of writing, reading and damaging a file.
 */
#include "bench/peers/tri_scene.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "examples/scene_writer.h"

using namespace scene_writer;

namespace {

std::string tempPath(const char* name) {
  // The process id keeps test processes that run side by side from sharing a file.
  return testing::TempDir() + "/" + std::to_string(::getpid()) + "_" + name;
}

// Two lists: a flat triangle, and a gouraud quad lit more at its right
// edge; then a degenerate polygon with two vertices, which draws nothing.
std::vector<ListPlan> twoLists() {
  ListPlan flat{{{kFlat, {200, 100, 50, 255}}}, {}, 6};
  flat.polys.push_back({{{-0.5f, -0.5f, 0.25f}, {0.5f, -0.5f, 0.25f}, {0.0f, 0.5f, 0.75f}}, 0});
  ListPlan gour{{{kGouraud, {255, 255, 255, 255}}}, {}, 6};
  Poly q = quad(-1.0f, -1.0f, 1.0f, 1.0f, 0.5f, 0);
  // The corners run round the quad from the lower left, so 1 and 2 are the two on the right.
  for (int k = 0; k < 4; ++k) q.verts[k].f[0] = (k == 1 || k == 2) ? 256.0f : 0.0f;
  gour.polys.push_back(q);
  gour.polys.push_back({{{0.0f, 0.0f, 0.1f}, {0.5f, 0.5f, 0.1f}}, 0});
  return {flat, gour};
}

TEST(PacketsToTriangles, KeepsOrderPositionsDepthsAndColours) {
  const std::string pac = tempPath("two.pac");
  ASSERT_TRUE(writeScene(pac, twoLists()));
  tri_file::TriScene scene;
  ASSERT_EQ(packetsToTriangles(pac.c_str(), &scene), 0);
  ASSERT_EQ(scene.triangles(), 3u);  // the triangle, the quad fanned in two, no degenerate
  const tri_file::TriVertex& a = scene.verts[0];
  EXPECT_FLOAT_EQ(a.x, -0.5f);
  EXPECT_FLOAT_EQ(a.y, -0.5f);
  EXPECT_FLOAT_EQ(a.z, 0.25f);
  for (int v = 0; v < 3; ++v) {
    SCOPED_TRACE(v);
    EXPECT_EQ(scene.verts[v].rgba[0], 200);
    EXPECT_EQ(scene.verts[v].rgba[1], 100);
    EXPECT_EQ(scene.verts[v].rgba[2], 50);
    EXPECT_EQ(scene.verts[v].rgba[3], 255);
  }
  EXPECT_FLOAT_EQ(scene.verts[2].z, 0.75f);
  // The dropped polygon lies at depth 0.1, so a minimum of 0.25 also shows that its vertices never
  // entered the depth range.
  EXPECT_FLOAT_EQ(scene.zMin, 0.25f);
  EXPECT_FLOAT_EQ(scene.zMax, 0.75f);
  // The quad's fan: (0, 1, 2) and (0, 2, 3); vertices 1 and 2 are lit.
  const tri_file::TriVertex* q = &scene.verts[3];
  EXPECT_FLOAT_EQ(q[0].x, -1.0f);
  EXPECT_FLOAT_EQ(q[1].x, 1.0f);
  // Entry 5 is the last vertex of the second fan triangle, which is the quad's vertex 3 at the
  // upper left.
  EXPECT_FLOAT_EQ(q[5].y, 1.0f);
  EXPECT_GT(q[1].rgba[0], q[0].rgba[0]);
  EXPECT_EQ(q[1].rgba[0], q[2].rgba[0]);
  EXPECT_EQ(q[0].rgba[0], q[5].rgba[0]);
  EXPECT_EQ(q[0].rgba[3], 255);
  ::unlink(pac.c_str());
}

TEST(PacketsToTriangles, FailsOnAMissingFile) {
  tri_file::TriScene scene;
  EXPECT_NE(packetsToTriangles(tempPath("none.pac").c_str(), &scene), 0);
}

TEST(TriFile, RoundTrips) {
  tri_file::TriScene out;
  out.zMin = -2.0f;
  out.zMax = 7.5f;
  // The first two vertices carry the depth limits set above, and all twelve colour bytes differ,
  // so swapped vertices or channels would show.
  out.verts = {{0.1f, 0.2f, -2.0f, {1, 2, 3, 4}}, {0.3f, 0.4f, 7.5f, {5, 6, 7, 8}}, {-1, 1, 0, {9, 10, 11, 12}}};
  const std::string path = tempPath("round.tri");
  ASSERT_TRUE(tri_file::writeTriFile(path, out));
  tri_file::TriScene in;
  ASSERT_EQ(tri_file::readTriFile(path, &in), "");
  ASSERT_EQ(in.triangles(), 1u);
  EXPECT_EQ(in.zMin, out.zMin);
  EXPECT_EQ(in.zMax, out.zMax);
  // Compares the bytes, since the floats must come back bit for bit and not just nearly equal.
  EXPECT_EQ(std::memcmp(in.verts.data(), out.verts.data(), sizeof(tri_file::TriVertex) * 3), 0);
  // Mode r+b overwrites the first byte and keeps the length, so the reader has to notice the
  // damage from the content.
  std::FILE* f = std::fopen(path.c_str(), "r+b");
  std::fputc('X', f);
  std::fclose(f);
  EXPECT_NE(tri_file::readTriFile(path, &in), "");
  ::unlink(path.c_str());
}

}  // namespace
