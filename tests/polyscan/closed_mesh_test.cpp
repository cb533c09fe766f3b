// End to end: closed, finely tessellated meshes are opaque everywhere inside
// their silhouette, at every filter type. Where many polygons meet, spans
// end within a fraction of a pixel of each other; the sweep must never let
// the background show between spans that cover a pixel together.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "bench/mesh_scene.h"
#include "image/image.h"
#include "tests/runtime/test_support.h"
#include "tests/support/run_program.h"

namespace {

using mesh_scene::MeshShape;
using scene_writer::ListPlan;
using scene_writer::V;

struct Rgba {
  uint8_t r, g, b, a;
  bool operator==(const Rgba&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Rgba& c) {
  return os << '(' << int{c.r} << ", " << int{c.g} << ", " << int{c.b} << ", " << int{c.a} << ')';
}
using Picture = std::vector<std::vector<Rgba>>;  // top row first

// Every pixel of a native image file.
Picture readPicture(const std::string& name) {
  Picture picture;
  Image* image = newImage(IMAGE_KIND_KEX);
  takeRef(image);
  if (image->mth->openImage(image, name.c_str(), 0) == 0 && image->mth->prepReadImage(image, 0) == 0) {
    const int32_t w = image->xres;
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * 4);
    for (int32_t y = 0; y < image->yres; ++y) {
      if (image->mth->fstrm2rgba8(image, w, rgba.data()) != w) break;
      std::vector<Rgba> row(w);
      for (int x = 0; x < w; ++x) row[x] = {rgba[4 * x], rgba[4 * x + 1], rgba[4 * x + 2], rgba[4 * x + 3]};
      picture.push_back(row);
    }
  }
  releaseRef(image);
  return picture;
}

constexpr Rgba kSky{90, 160, 220, 255};
constexpr uint8_t kMeshBlue = 200;  // every colour of mesh_scene's meshes has it

// An opaque quad over the whole window, behind everything the tests draw.
ListPlan wall(Rgba c = {255, 0, 0, 255}, float depth = 0.99f) {
  return {{{scene_writer::kFlat, {c.r, c.g, c.b, c.a}}},
          {{{{-1, -1, depth}, {1, -1, depth}, {1, 1, depth}, {-1, 1, depth}}, 0}},
          6};
}

// Every filter type; the sanitizer build, which looks for memory faults
// rather than coverage, keeps to one of each builder: NHNV, the AH kinds
// with two and with three sub-rows, and both sub-row counts and horizontal
// steps of the box filters (BOX16 and BOX4F are the same builder with the
// other pairs).
#if defined(__SANITIZE_ADDRESS__)
constexpr int kFilterTypes[] = {0, 2, 4, 5, 8};
#else
constexpr int kFilterTypes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
#endif

struct MeshCase {
  const char* name;
  MeshShape shape;
  int width, height;
  bool wall = false;  // a red wall behind the mesh
};

class ClosedMesh : public testing::Test {
 protected:
  Picture render(const std::vector<ListPlan>& lists, int width, int height, int filterType) {
    const std::string scene = dir_.file("scene.pac"), out = dir_.file("out.6tv");
    if (!scene_writer::writeScene(scene, lists)) {
      ADD_FAILURE() << "scene not written";
      return {};
    }
    RunOptions opts;
    opts.unset = {"ERROR", "STAMP", "WINDOW_REND", "PRMSPATH", "TAVELLE_SCREEN"};
    ProgramRun r = runProgram(POLYSCAN_PATH,
                              {"-D", "-R", "-r", std::to_string(width), std::to_string(height), "-f",
                               std::to_string(filterType), scene, out},
                              opts);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    Picture p = readPicture(out);
    EXPECT_EQ(static_cast<int>(p.size()), height);
    return p;
  }

  // Renders the shape at every filter type and checks that every pixel
  // surely inside shows the mesh alone: alpha 255, and with a wall behind,
  // the mesh's blue and no trace of the wall's.
  void expectOpaqueInside(const MeshCase& c) {
    SCOPED_TRACE(c.name);
    MeshShape s = c.shape;
    s.aspect = static_cast<float>(c.height) / static_cast<float>(c.width);
    std::vector<ListPlan> lists = mesh_scene::meshLists(mesh_scene::buildMesh(s));
    if (c.wall) lists.push_back(wall());
    for (int filterType : kFilterTypes) {
      SCOPED_TRACE(testing::Message() << "filter type " << filterType);
      const Picture p = render(lists, c.width, c.height, filterType);
      if (static_cast<int>(p.size()) != c.height) return;
      int inside = 0, holes = 0;
      std::string first;
      for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
          if (!mesh_scene::surelyInside(s, x, y, c.width, c.height)) continue;
          ++inside;
          const Rgba px = p[y][x];
          if ((px.a != 255 || (c.wall && px.b != kMeshBlue)) && holes++ == 0)
            first = (testing::Message() << x << ", " << y << ": " << px).GetString();
        }
      }
      EXPECT_GT(inside, c.width * c.height / 4);  // the mask is not empty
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
  GTEST_SKIP() << "the sanitizer build renders this mesh's smaller twin over a wall (LargeSphereInFrontOfAWallHidesIt)";
#else
  expectOpaqueInside({"sphere 301 x 500", sphere(301, 500, 0.5f), 640, 480});
#endif
}


// Two surfaces of one colour over a red wall, on a 16 x 6 raster: a back
// quad over [0, 8) and a nearer one ending 1/1024 pixel short of it. The
// sweep stops at the front quad's end and lets the back one go there too;
// pixel 7 lies wholly inside the back quad, so it is exactly its colour.
TEST_F(ClosedMesh, SurfacesMeetingJustShortOfAPixelEdgeHideTheWallBehind) {
  const float front = 7.9990234375f / 8 - 1;  // device x of 8 - 1/1024 pixel
  const std::vector<ListPlan> lists = {
      wall(),
      {{{scene_writer::kFlat, {kSky.r, kSky.g, kSky.b, kSky.a}}},
       {{{{-1, -1, 0.5f}, {0, -1, 0.5f}, {0, 1, 0.5f}, {-1, 1, 0.5f}}, 0},
        {{{-1, -1, 0.3f}, {front, -1, 0.3f}, {front, 1, 0.3f}, {-1, 1, 0.3f}}, 0}},
       6}};
  for (int filterType = 0; filterType <= 8; ++filterType) {
    SCOPED_TRACE(testing::Message() << "filter type " << filterType);
    const Picture p = render(lists, 16, 6, filterType);
    if (p.size() != 6) return;
    for (int y = 1; y < 5; ++y) {
      EXPECT_EQ(p[y][7], kSky) << "row " << y;
      EXPECT_EQ(p[y][9], (Rgba{255, 0, 0, 255})) << "row " << y;
    }
  }
}

// 600 flat triangles of one colour sharing the centre of a 64 x 48 picture,
// alone and over a wall: near the centre every span is far narrower than
// 1/256 pixel, yet together they cover it.
TEST_F(ClosedMesh, DiscOfManyTrianglesSharingItsCentreIsWhole) {
  constexpr int W = 64, H = 48, N = 600;
  constexpr float kRadius = 0.8f, kAspect = static_cast<float>(H) / W, kPi = 3.14159265358979f;
  // The centre lies at raster (32.5, 24 + 3/32): the scan lines passing
  // within a fraction of a pixel of it cut the thinnest spans.
  constexpr float kCx = 1.0f / 64, kCy = 1.0f / 256;
  ListPlan disc{{{scene_writer::kFlat, {kSky.r, kSky.g, kSky.b, kSky.a}}}, {}, 6};
  auto rim = [&](int k) {
    const float a = 2 * kPi * static_cast<float>(k % N) / N;
    return V{kCx + kRadius * std::cos(a), kCy + kRadius * std::sin(a) / kAspect, 0.5f};
  };
  for (int k = 0; k < N; ++k) disc.polys.push_back({{V{kCx, kCy, 0.5f}, rim(k), rim(k + 1)}, 0});
  for (const bool withWall : {false, true}) {
    std::vector<ListPlan> lists = {disc};
    if (withWall) lists.insert(lists.begin(), wall());
    for (int filterType = 0; filterType <= 8; ++filterType) {
      SCOPED_TRACE(testing::Message() << (withWall ? "over a wall" : "alone") << ", filter type " << filterType);
      const Picture p = render(lists, W, H, filterType);
      if (p.size() != H) return;
      int inside = 0, wrong = 0;
      std::string first;
      for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
          // Pixel centre in x units; two pixels of margin inside the rim.
          const float px = (x + 0.5f) * 2 / W - 1 - kCx, py = ((y + 0.5f) * 2 / H - 1 - kCy) * kAspect;
          if (std::sqrt(px * px + py * py) > kRadius * std::cos(kPi / N) - 4.0f / W) continue;
          ++inside;
          if (!(p[y][x] == kSky) && wrong++ == 0)
            first = (testing::Message() << x << ", " << y << ": " << p[y][x]).GetString();
        }
      }
      EXPECT_GT(inside, 500);
      EXPECT_EQ(wrong, 0) << "first at " << first;
    }
  }
}

// A UV sphere seen along its axis: both poles lie at the centre of the
// picture, where thousands of thin triangles meet head-on.
TEST_F(ClosedMesh, SphereSeenAlongItsAxisIsOpaqueAtItsPoles) {
#if defined(__SANITIZE_ADDRESS__)
  const int segments = 600;
#else
  const int segments = 4000;
#endif
  // Over a wall, any sample point the mesh loses shows the wall's blue.
  expectOpaqueInside({"pole on, over a wall", sphere(12, segments), 160, 120, true});
}

// 360,000 triangles (300 rings, 600 segments) in front of a wall: no pinhole
// may show the wall.
TEST_F(ClosedMesh, LargeSphereInFrontOfAWallHidesIt) {
#if defined(__SANITIZE_ADDRESS__)
  const MeshCase c{"sphere 60 x 500 over a wall (sanitizer build)", sphere(60, 500, 0.5f), 320, 240, true};
#else
  const MeshCase c{"sphere 301 x 600 over a wall", sphere(301, 600, 0.5f), 640, 480, true};
#endif
  expectOpaqueInside(c);
}

}  // namespace
