// End to end: closed, finely tessellated meshes are opaque everywhere inside
// their silhouette, at every filter type. Where many polygons meet, spans
// end within a fraction of a pixel of each other; the sweep must never let
// the background show between spans that cover a pixel together.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench/mesh_scene.h"
#include "image/image.h"
#include "tests/runtime/test_support.h"
#include "tests/support/run_program.h"

namespace {

using mesh_scene::MeshShape;

// Alpha of every pixel of a native image file, top row first.
std::vector<std::vector<uint8_t>> readAlpha(const std::string& name, int* w, int* h) {
  std::vector<std::vector<uint8_t>> alpha;
  Image* image = newImage(IMAGE_KIND_KEX);
  takeRef(image);
  if (image->mth->openImage(image, name.c_str(), 0) == 0 && image->mth->prepReadImage(image, 0) == 0) {
    *w = image->xres;
    *h = image->yres;
    std::vector<uint8_t> rgba(static_cast<size_t>(*w) * 4);
    for (int32_t y = 0; y < *h; ++y) {
      if (image->mth->fstrm2rgba8(image, *w, rgba.data()) != *w) break;
      std::vector<uint8_t> row(*w);
      for (int x = 0; x < *w; ++x) row[x] = rgba[4 * x + 3];
      alpha.push_back(row);
    }
  }
  releaseRef(image);
  return alpha;
}

struct MeshCase {
  const char* name;
  MeshShape shape;
  int width, height;
};

class ClosedMesh : public testing::Test {
 protected:
  // Renders the shape at every filter type and checks alpha 255 inside.
  void expectOpaqueInside(const MeshCase& c) {
    SCOPED_TRACE(c.name);
    MeshShape s = c.shape;
    s.aspect = static_cast<float>(c.height) / static_cast<float>(c.width);
    const std::string scene = dir_.file("mesh.pac");
    ASSERT_TRUE(scene_writer::writeScene(scene, mesh_scene::meshLists(mesh_scene::buildMesh(s))));
    // Of the box filters, BOX4 and BOX16F: the two sub-row counts and the two
    // horizontal steps (BOX16 and BOX4F are the same builder with the other pairs).
    for (int filterType : {0, 1, 2, 3, 4, 5, 8}) {
      SCOPED_TRACE(testing::Message() << "filter type " << filterType);
      const std::string out = dir_.file("mesh.6tv");
      RunOptions opts;
      opts.unset = {"ERROR", "STAMP", "WINDOW_REND", "PRMSPATH", "TAVELLE_SCREEN"};
      ProgramRun r = runProgram(POLYSCAN_PATH,
                                {"-D", "-R", "-r", std::to_string(c.width), std::to_string(c.height), "-f",
                                 std::to_string(filterType), scene, out},
                                opts);
      ASSERT_EQ(r.exitCode, 0) << r.err;
      int w = 0, h = 0;
      const auto alpha = readAlpha(out, &w, &h);
      ASSERT_EQ(static_cast<int>(alpha.size()), c.height);
      int inside = 0, holes = 0;
      std::string first;
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          if (!mesh_scene::surelyInside(s, x, y, w, h)) continue;
          ++inside;
          if (alpha[y][x] != 255 && holes++ == 0)
            first = std::to_string(x) + ", " + std::to_string(y) + " alpha " + std::to_string(alpha[y][x]);
        }
      }
      EXPECT_GT(inside, w * h / 4);  // the mask is not empty
      EXPECT_EQ(holes, 0) << "first at " << first;
    }
  }
  TempDir dir_;
};

MeshShape sphere(int rings, int segments, float tilt = 0, float jitter = 0, unsigned seed = 1) {
  MeshShape s;
  s.rings = rings;
  s.segments = segments;
  s.tilt = tilt;
  s.jitter = jitter;
  s.seed = seed;
  return s;
}
MeshShape torus(int rings, int segments) {
  MeshShape s;
  s.kind = 1;
  s.rings = rings;
  s.segments = segments;
  s.radius = 0.6f;
  s.tube = 0.3f;
  return s;
}

TEST_F(ClosedMesh, SpheresToriAndRandomClosedMeshesAreOpaqueInside) {
  const MeshCase cases[] = {
      {"sphere 40 x 80", sphere(40, 80), 160, 120},
      {"tilted sphere 120 x 240", sphere(120, 240, 0.7f), 320, 240},
      {"sphere 150 x 300 on a small raster", sphere(150, 300, 0.3f), 96, 72},
      {"torus 60 x 120", torus(60, 120), 200, 150},
      {"torus 100 x 400", torus(100, 400), 320, 240},
      {"jittered sphere 50 x 100", sphere(50, 100, 0.4f, 0.08f, 7), 200, 150},
      {"jittered sphere 100 x 200", sphere(100, 200, 1.1f, 0.05f, 11), 256, 256},
  };
  for (const MeshCase& c : cases) expectOpaqueInside(c);
}

// 300,000 triangles: 2 * 500 * 300.
TEST_F(ClosedMesh, SphereOfThreeHundredThousandTrianglesIsOpaqueInside) {
#if defined(__SANITIZE_ADDRESS__)
  const MeshCase c{"sphere 60 x 500 (sanitizer build)", sphere(60, 500, 0.5f), 320, 240};
#else
  const MeshCase c{"sphere 301 x 500", sphere(301, 500, 0.5f), 640, 480};
#endif
  expectOpaqueInside(c);
}

}  // namespace
