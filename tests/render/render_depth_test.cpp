// tavelle-render's depth picture: eye depths at pixel centres against the
// hand computation, the 16-bit scaling and the background, in perspective
// and orthographic views, turntables and batches.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/render/render_support.h"

namespace {

struct Depth {
  int width = 0, height = 0;
  std::vector<float> z;  // top row first
  float at(int x, int y) const { return z[size_t(y) * width + x]; }
};

// PFM: "Pf", the size, a negative scale (little-endian), bottom row first.
Depth readPfm(const std::string& path) {
  Depth d;
  const std::string bytes = readFile(path);
  int w = 0, h = 0, used = 0;
  float scale = 0;
  if (std::sscanf(bytes.c_str(), "Pf\n%d %d\n%f\n%n", &w, &h, &scale, &used) != 3 || scale >= 0) return d;
  if (bytes.size() != size_t(used) + size_t(w) * h * 4) return d;
  d.width = w, d.height = h;
  d.z.resize(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    std::memcpy(&d.z[size_t(h - 1 - y) * w], bytes.data() + used + size_t(y) * w * 4, size_t(w) * 4);
  return d;
}

struct Levels {
  int width = 0, height = 0, depth = 0, colour = -1;
  std::vector<unsigned> v;
  double nearZ = 0, farZ = 0;
  unsigned at(int x, int y) const { return v[size_t(y) * width + x]; }
};

Levels readDepthPng(const std::string& path) {
  Levels l;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return l;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, f);
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    l.width = int(png_get_image_width(png, info));
    l.height = int(png_get_image_height(png, info));
    l.depth = png_get_bit_depth(png, info);
    l.colour = png_get_color_type(png, info);
    png_bytepp rows = png_get_rows(png, info);
    if (l.depth == 16 && l.colour == PNG_COLOR_TYPE_GRAY)
      for (int y = 0; y < l.height; ++y)
        for (int x = 0; x < l.width; ++x) l.v.push_back(unsigned(rows[y][2 * x]) << 8 | rows[y][2 * x + 1]);
    png_textp text = nullptr;
    const int n = png_get_text(png, info, &text, nullptr);
    for (int i = 0; i < n; ++i) {
      if (std::strcmp(text[i].key, "depth near") == 0) l.nearZ = std::atof(text[i].text);
      if (std::strcmp(text[i].key, "depth far") == 0) l.farZ = std::atof(text[i].text);
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return l;
}

// The 2 x 2 square tilted about the y axis: z = -k x in the model, seen
// from the eye at (0, 0, d) looking at the origin with a 90-degree field.
constexpr double k = 0.5, d = 4;

class RenderDepth : public RenderRun {
 protected:
  void SetUp() override {
    writeFile(file("tilt.obj"), "v -1 -1 0.5\nv 1 -1 -0.5\nv 1 1 -0.5\nv -1 1 0.5\nf 1 2 3 4\n");
  }
  ProgramRun shot(std::vector<std::string> more, const std::string& depthName) {
    std::vector<std::string> a{"--no-progress", "-s", "64", "64",  "--eye", "0", "0", "4", "--target", "0", "0", "0",
                               "--fov",         "90", "--depth", depthName};
    a.insert(a.end(), more.begin(), more.end());
    a.insert(a.end(), {"tilt.obj", "pic.png"});
    return render(a);
  }
};

// Eye depth at a pixel centre, by hand: device x = (px + 0.5) / 32 - 1.
// In perspective the pixel's ray has x = dx z (tan 45 = 1), and the plane
// at the eye's depth z = d + k x, so z = d / (1 - k dx); orthographically
// the view spans 4 each way at the target (4 tan 45), x = 4 dx.
double handDepth(bool ortho, int px) {
  const double dx = (px + 0.5) / 32 - 1;
  return ortho ? d + k * 4 * dx : d / (1 - k * dx);
}

TEST_F(RenderDepth, ATiltedPlaneHasTheDepthsWorkedOutByHand) {
  for (bool ortho : {false, true}) {
    SCOPED_TRACE(ortho ? "orthographic" : "perspective");
    std::vector<std::string> more;
    if (ortho) more.push_back("--ortho");
    ProgramRun r = shot(more, "d.pfm");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Depth z = readPfm(file("d.pfm"));
    ASSERT_EQ(z.width, 64);
    ASSERT_EQ(z.height, 64);
    // Perspective: the square spans device x from -1 / (d - k) ... to
    // 1 / (d + k), i.e. pixels 22 to 38; orthographic: 24 to 39.
    const int inside[] = {24, 28, 31, 32, 35, 38};
    for (int px : inside)
      for (int py : {25, 32, 38}) {
        SCOPED_TRACE(testing::Message() << px << ", " << py);
        EXPECT_NEAR(z.at(px, py), handDepth(ortho, px), 1e-4 * handDepth(ortho, px));
      }
    for (auto [px, py] : {std::pair{0, 0}, {63, 63}, {5, 32}, {60, 32}, {32, 2}}) EXPECT_EQ(z.at(px, py), 0.0f);
    // The 16-bit picture of the same: 0 for no surface, else the depth
    // scaled from the near to the far plane that its text names.
    r = shot(more, "d.png");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Levels l = readDepthPng(file("d.png"));
    ASSERT_EQ(l.depth, 16);
    ASSERT_EQ(l.colour, PNG_COLOR_TYPE_GRAY);
    ASSERT_EQ(l.width, 64);
    // The planes fitted to the box's sphere (radius sqrt 2.25 = 1.5 from
    // the centre at depth 4), grown by 1 %.
    EXPECT_NEAR(l.nearZ, 4 - 1.5 * 1.01, 1e-5);
    EXPECT_NEAR(l.farZ, 4 + 1.5 * 1.01, 1e-5);
    for (int px : inside) {
      const double want = 1 + 65534 * (handDepth(ortho, px) - l.nearZ) / (l.farZ - l.nearZ);
      EXPECT_NEAR(double(l.at(px, 32)), want, 1.0) << px;
    }
    EXPECT_EQ(l.at(0, 0), 0u);
    EXPECT_EQ(l.at(60, 32), 0u);
    // A range of one's own: levels from eye depth 3.5 to 4.5, held at its ends.
    more.insert(more.end(), {"--depth-range", "3.5", "4.5"});
    r = shot(more, "r.png");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Levels ranged = readDepthPng(file("r.png"));
    ASSERT_EQ(ranged.width, 64);
    EXPECT_DOUBLE_EQ(ranged.nearZ, 3.5);
    EXPECT_DOUBLE_EQ(ranged.farZ, 4.5);
    for (int px : inside) {
      const double t = std::clamp((handDepth(ortho, px) - 3.5) / 1.0, 0.0, 1.0);
      EXPECT_NEAR(double(ranged.at(px, 32)), 1 + 65534 * t, 1.0) << px;
    }
    EXPECT_EQ(ranged.at(0, 0), 0u);
  }
}

TEST_F(RenderDepth, TurntablesAndBatchesWriteOneBesideEachPicture) {
  ProgramRun r = render({"--no-progress", "-s", "32", "32", "--frames", "2", "--ortho", "--depth", "t.png",
                         "tilt.obj", "turn.png"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (const char* name : {"t_0000.png", "t_0001.png"}) {
    const Levels l = readDepthPng(file(name));
    EXPECT_EQ(l.width, 32) << name;
    // Where the picture has coverage at a pixel's centre, there is a depth.
    const Picture p = readPng(file(std::string("turn_") + (name + 2)));
    ASSERT_EQ(p.width, 32);
    int surfaces = 0, mismatched = 0;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        surfaces += l.at(x, y) != 0;
        mismatched += (p.at(x, y)[3] == 255 && l.at(x, y) == 0) || (p.at(x, y)[3] == 0 && l.at(x, y) != 0);
      }
    EXPECT_GT(surfaces, 100) << name;
    EXPECT_EQ(mismatched, 0) << name;
  }
  writeFile(file("b.obj"), "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  r = render({"--no-progress", "-s", "32", "32", "--depth", "x.pfm", "tilt.obj", "b.obj", "-o", "out"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(readPfm(file("out/tilt_depth.pfm")).width, 32);
  // The triangle is no shape of any symmetry: its depths lie where its pixels do.
  const Depth z = readPfm(file("out/b_depth.pfm"));
  const Picture p = readPng(file("out/b.png"));
  ASSERT_EQ(z.width, 32);
  ASSERT_EQ(p.width, 32);
  int surfaces = 0, mismatched = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      surfaces += z.at(x, y) > 0;
      mismatched += (p.at(x, y)[3] == 255 && z.at(x, y) == 0) || (p.at(x, y)[3] == 0 && z.at(x, y) != 0);
    }
  EXPECT_GT(surfaces, 100);
  EXPECT_EQ(mismatched, 0);
  EXPECT_FALSE(std::filesystem::exists(file("x.pfm")));
}

// A wholly transparent surface in front is seen through; a half
// transparent one is the nearest surface.
TEST_F(RenderDepth, TransparentSurfacesInFront) {
  for (const char* alpha : {"0", "0.5"}) {
    SCOPED_TRACE(alpha);
    writeFile(file("two.mtl"), std::string("newmtl glass\nKd 1 1 1\nd ") + alpha + "\nnewmtl wall\nKd 1 1 1\n");
    writeFile(file("two.obj"),
              "mtllib two.mtl\nv -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\nv -2 -2 0\nv 2 -2 0\nv 2 2 0\nv -2 2 0\n"
              "usemtl glass\nf 1 2 3 4\nusemtl wall\nf 5 6 7 8\n");
    const ProgramRun r = render({"--no-progress", "-s", "32", "32", "--eye", "0", "0", "5", "--target", "0", "0", "0",
                                 "--up-axis", "y", "--depth", "t.pfm", "two.obj", "t.png"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Depth z = readPfm(file("t.pfm"));
    ASSERT_EQ(z.width, 32);
    EXPECT_NEAR(z.at(16, 16), alpha[0] == '0' && alpha[1] == '\0' ? 5.0 : 4.0, 1e-4);
  }
}

TEST_F(RenderDepth, Mistakes) {
  struct Bad {
    std::vector<std::string> args;
    const char* message;
  };
  const Bad bad[] = {
      {{"--depth", "-", "tilt.obj", "p.png"}, "--depth names a file"},
      {{"--depth", "d.png", "--band", "0", "2", "tilt.obj", "p.png"}, "does not go with --band"},
      {{"--depth"}, "--depth needs a value"},
      {{"--depth-range", "1", "2", "tilt.obj", "p.png"}, "give --depth FILE too"},
      {{"--depth", "d.png", "--depth-range", "2", "1", "tilt.obj", "p.png"}, "--depth-range takes NEAR FAR"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.message);
    std::vector<std::string> args{"--no-progress"};
    args.insert(args.end(), b.args.begin(), b.args.end());
    const ProgramRun r = render(args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(b.message), std::string::npos) << r.err;
  }
  // A depth picture that cannot be written is "output not written", before
  // anything is rendered.
  const ProgramRun r = render({"--no-progress", "--depth", "none/d.png", "tilt.obj", "p.png"});
  EXPECT_EQ(r.exitCode, 5);
  EXPECT_NE(r.err.find("cannot write 'none/d.png'"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(file("p.png")));
}

}  // namespace
