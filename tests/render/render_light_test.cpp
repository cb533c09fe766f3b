// tavelle-render's ambient occlusion, sky light and tone map on small
// models whose light follows by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "tests/render/render_support.h"

namespace {

const char* const kWhite = "newmtl white\nKd 1 1 1\nKs 0 0 0\n";

// A 2 x 2 square about the origin with the given normal, in the plane
// across it.
std::string square(const char* normal, const char* corners) {
  return std::string("mtllib white.mtl\nusemtl white\n") + corners + "vn " + normal + "\nf 1//1 2//1 3//1 4//1\n";
}
const char* const kFloorCorners = "v -1 0 -1\nv -1 0 1\nv 1 0 1\nv 1 0 -1\n";
const char* const kWallCorners = "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\n";

// A Radiance picture of w x h pixels, uncompressed, each pixel the value
// of fn at its (u, v).
void writeHdr(const std::string& path, int w, int h, const std::function<std::array<float, 3>(float, float)>& fn) {
  std::string out = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(h) + " +X " + std::to_string(w) + "\n";
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::array<float, 3> v = fn((x + 0.5f) / w, (y + 0.5f) / h);
      const float most = std::max({v[0], v[1], v[2]});
      if (most <= 0) {
        out.append(4, '\0');
        continue;
      }
      int e;
      const float scale = std::frexp(most, &e) * 256 / most;
      for (float c : v) out += static_cast<char>(static_cast<uint8_t>(c * scale));
      out += static_cast<char>(e + 128);
    }
  writeFile(path, out);
}

class RenderLight : public RenderRun {
 protected:
  void SetUp() override { writeFile(file("white.mtl"), kWhite); }
  Picture picture(std::vector<std::string> args, const std::string& model, const std::string& out) {
    args.insert(args.begin(), {"--no-progress", "-s", "200", "200"});
    args.insert(args.end(), {model, out});
    const ProgramRun r = render(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return readPng(file(out));
  }
  static void expectColour(const uint8_t* px, int r, int g, int b, int within) {
    EXPECT_NEAR(px[0], r, within);
    EXPECT_NEAR(px[1], g, within);
    EXPECT_NEAR(px[2], b, within);
    EXPECT_EQ(px[3], 255);
  }
};

// With the whole share ambient (--ambient 1) the key light gives nothing
// and the sky is all the light: a white surface facing up takes the sky's
// colour, one facing down the ground's, an upright one half of each.
TEST_F(RenderLight, SkyLightsUpwardFacesWithTheSkyAndDownwardWithTheGround) {
  writeFile(file("up.obj"), square("0 1 0", kFloorCorners));
  writeFile(file("down.obj"), square("0 -1 0", "v -1 0 -1\nv 1 0 -1\nv 1 0 1\nv -1 0 1\n"));
  writeFile(file("upright.obj"), square("0 0 1", kWallCorners));
  const std::vector<std::string> sky{"--ambient", "1", "--sky", "200", "100", "50", "40", "80", "120"};
  struct Case {
    const char* model;
    const char* view;
    int r, g, b;
  } cases[] = {
      {"up.obj", "top", 200, 100, 50}, {"down.obj", "bottom", 40, 80, 120}, {"upright.obj", "front", 120, 90, 85}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    std::vector<std::string> args = sky;
    args.insert(args.end(), {"--view", c.view});
    const Picture p = picture(args, file(c.model), std::string(c.model) + ".png");
    ASSERT_FALSE(p.empty());
    // The light bytes' halving and the shaders' fixed point lose up to 3.
    expectColour(p.at(100, 100), c.r, c.g, c.b, 3);
  }
}

// A floor from x = 0.01 to 4 with a wall two high standing on x = 0: seen
// from above, the floor at the wall's foot has half its hemisphere hidden
// and keeps half its (all ambient) light; beyond the rays' reach (half the
// box's diagonal, 2.45) it keeps all of it.
TEST_F(RenderLight, OcclusionHalvesTheLightAtAWallsFoot) {
  std::string obj = "mtllib white.mtl\nusemtl white\nvn 0 1 0\nvn 1 0 0\n";
  const float xs[] = {0.01f, 0.06f, 3, 4};
  for (float x : xs)
    for (float z : {-1.0f, 0.0f, 1.0f}) obj += "v " + std::to_string(x) + " 0 " + std::to_string(z) + "\n";
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 2; ++j) {
      const int a = 3 * i + j + 1, b = a + 1, c = a + 4, d = a + 3;
      obj += "f " + std::to_string(a) + "//1 " + std::to_string(b) + "//1 " + std::to_string(c) + "//1 " +
             std::to_string(d) + "//1\n";
    }
  obj += "v 0 0 -1\nv 0 0 1\nv 0 2 1\nv 0 2 -1\nf 13//2 14//2 15//2 16//2\n";
  writeFile(file("wall.obj"), obj);
  const std::vector<std::string> top{"--ambient", "1", "--view", "top", "--target", "2", "0", "0", "--distance", "10"};
  std::vector<std::string> args = top;
  args.insert(args.end(), {"--ao", "--ao-rays", "256"});
  const Picture plain = picture(top, file("wall.obj"), "plain.png"), ao = picture(args, file("wall.obj"), "ao.png");
  ASSERT_FALSE(ao.empty());
  // From above, x goes right and z down, 100 / (10 tan 22.5 degrees)
  // pixels a unit about the target.
  const double s = 100 / (10 * std::tan(22.5 * M_PI / 180));
  auto at = [&](const Picture& p, double x, double z) { return p.at(int(100 + (x - 2) * s), int(100 + z * s)); };
  const int open = at(ao, 3.9, 0.1)[1], foot = at(ao, 0.035, 0.1)[1];
  EXPECT_GE(open, 250);
  EXPECT_NEAR(open, at(plain, 3.9, 0.1)[1], 2);
  EXPECT_NEAR(double(foot) / open, 0.5, 0.07);
  EXPECT_GE(at(plain, 0.035, 0.1)[1], 250) << "without --ao the foot is lit as the rest";
  // A white sky image in place of the ambient share loses the same.
  writeHdr(file("white.hdr"), 8, 4, [](float, float) { return std::array<float, 3>{1, 1, 1}; });
  args.insert(args.end(), {"--sky-image", file("white.hdr")});
  const Picture sky = picture(args, file("wall.obj"), "sky.png");
  ASSERT_FALSE(sky.empty());
  EXPECT_NEAR(at(sky, 3.9, 0.1)[1], open, 2);
  EXPECT_NEAR(at(sky, 0.035, 0.1)[1], foot, 2);
}

// A convex model hides nothing of itself: with --ao only the fixed point's
// rounding changes, since the ambient share now travels with the third
// light's term (and the coverage's, where long edges were split).
TEST_F(RenderLight, OcclusionLeavesAConvexModelAsItWas) {
  for (const std::string& cube : {model("PLY/cube.ply")}) {
    SCOPED_TRACE(cube);
    const Picture plain = picture({}, cube, "plain.png"), ao = picture({"--ao"}, cube, "ao.png");
    ASSERT_EQ(plain.rgba.size(), ao.rgba.size());
    ASSERT_FALSE(plain.empty());
    // Long edges are split for the occlusion: the parts' coverage may round
    // differently along the model's outline, but nothing opens between
    // them, and inside it the colours stay.
    int most = 0, inside = 0;
    for (size_t i = 0; i < plain.rgba.size(); i += 4) {
      EXPECT_NEAR(plain.rgba[i + 3], ao.rgba[i + 3], 3);
      if (plain.rgba[i + 3] != 255 || ao.rgba[i + 3] != 255) continue;
      ++inside;
      for (size_t c = 0; c < 3; ++c) most = std::max(most, std::abs(plain.rgba[i + c] - ao.rgba[i + c]));
    }
    EXPECT_GT(inside, 1000);
    EXPECT_LE(most, 3);
  }
}

// Wuson's normals point inwards, and it is lit from their back: the
// occlusion is that of the side lit, not of the closed inside, which
// would take nearly all the light of the surroundings.
TEST_F(RenderLight, OcclusionOfInwardNormalsIsThatOfTheSideLit) {
  const std::string wuson = model("OFF/Wuson.off");
  const Picture plain = picture({}, wuson, "plain.png"), ao = picture({"--ao"}, wuson, "ao.png");
  ASSERT_EQ(plain.rgba.size(), ao.rgba.size());
  double sumPlain = 0, sumAo = 0;
  for (size_t i = 0; i < plain.rgba.size(); i += 4)
    if (plain.rgba[i + 3] == 255) sumPlain += plain.rgba[i + 1], sumAo += ao.rgba[i + 1];
  ASSERT_GT(sumPlain, 0);
  EXPECT_GT(sumAo / sumPlain, 0.85);
  EXPECT_LT(sumAo / sumPlain, 1.0);
}

// Two full lights on a white face: without the tone map the light clips
// at full colour; with it, 0.375 + 2 x 0.625 = 1.625 eases to
// 0.6 + 0.4 (1 - e^(-1.025 / 0.4)) = 0.969 of it. A dim light, below the
// knee, comes out byte for byte as without.
TEST_F(RenderLight, ToneMapEasesWhatWouldClipAndKeepsWhatWouldNot) {
  writeFile(file("face.obj"), square("0 0 1", kWallCorners));
  const std::vector<std::string> bright{"--view", "front", "-l", "0", "0", "-1", "-l", "0", "0", "-1"};
  std::vector<std::string> mapped = bright;
  mapped.push_back("--tone-map");
  const Picture clipped = picture(bright, file("face.obj"), "clipped.png");
  const Picture eased = picture(mapped, file("face.obj"), "eased.png");
  ASSERT_FALSE(eased.empty());
  expectColour(clipped.at(100, 100), 255, 255, 255, 1);
  const int expected = int(255 * (0.6 + 0.4 * (1 - std::exp(-1.025 / 0.4))));
  expectColour(eased.at(100, 100), expected, expected, expected, 3);

  const std::vector<std::string> dim{"--view", "front", "--ambient", "0.2", "-l", "0", "0", "-1", "100", "100", "100"};
  std::vector<std::string> dimMapped = dim;
  dimMapped.push_back("--tone-map");
  EXPECT_EQ(picture(dim, file("face.obj"), "dim.png").rgba, picture(dimMapped, file("face.obj"), "dim2.png").rgba);
}

TEST_F(RenderLight, BadLightingOptionsGetTheirMessage) {
  const std::string cube = model("PLY/cube.ply");
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--ao-strength", "2", cube, "x.png"}, "--ao-strength runs from 0 to 1"},
      {{"--ao-rays", "0", cube, "x.png"}, "--ao-rays takes a whole number from 1 to 1024"},
      {{"--ao-rays", "2.5", cube, "x.png"}, "--ao-rays takes a whole number from 1 to 1024"},
      {{"--sky", "300", "0", "0", cube, "x.png"}, "--sky: colour values run from 0 to 255"},
      {{"--ao-strength", cube, "x.png"}, "--ao-strength"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const ProgramRun r = render(c.args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  EXPECT_FALSE(std::filesystem::exists(file("x.png")));
}

// An image of the surroundings lights the three squares as the cosine
// integral gives by hand: a constant one (a PPM, 255 as full light, at
// exposures 0 and -1) like a uniform ambient light of its colour, one bright
// only in its upper half (an HDR, values beyond 1) with the upper half's
// colour facing up, the lower's facing down and their mean upright; one
// bright only towards +z (the image's left and right quarters, behind the
// front camera) lights the face turned to the camera and not its back.
TEST_F(RenderLight, SkyImageLightsFacesByTheCosineIntegral) {
  writeFile(file("up.obj"), square("0 1 0", kFloorCorners));
  writeFile(file("down.obj"), square("0 -1 0", "v -1 0 -1\nv 1 0 -1\nv 1 0 1\nv -1 0 1\n"));
  writeFile(file("upright.obj"), square("0 0 1", kWallCorners));
  writeFile(file("back.obj"), square("0 0 -1", "v -1 -1 0\nv -1 1 0\nv 1 1 0\nv 1 -1 0\n"));
  std::string ppm = "P6\n8 4\n255\n";
  for (int i = 0; i < 32; ++i) ppm += std::string{char(200), char(100), char(50)};
  writeFile(file("constant.ppm"), ppm);
  // 2.0 x (200 100 50) / 255 above, (40 80 120) / 255 below.
  writeHdr(file("halves.hdr"), 16, 8, [](float, float v) {
    return v < 0.5f ? std::array<float, 3>{400 / 255.0f, 200 / 255.0f, 100 / 255.0f}
                    : std::array<float, 3>{40 / 255.0f, 80 / 255.0f, 120 / 255.0f};
  });
  writeHdr(file("front.hdr"), 16, 8, [](float u, float) {
    return u < 0.25f || u > 0.75f ? std::array<float, 3>{1, 1, 1} : std::array<float, 3>{0, 0, 0};
  });
  struct Case {
    const char* image;
    std::vector<std::string> more;
    const char* model;
    const char* view;
    int r, g, b;
    int within = 3;  // the light bytes' halving and the shaders' fixed point
  } cases[] = {
      {"constant.ppm", {}, "up.obj", "top", 200, 100, 50},
      {"constant.ppm", {}, "down.obj", "bottom", 200, 100, 50},
      {"constant.ppm", {}, "upright.obj", "front", 200, 100, 50},
      {"constant.ppm", {"--sky-exposure", "-1"}, "upright.obj", "front", 100, 50, 25},
      {"halves.hdr", {"--sky-exposure", "-1"}, "up.obj", "top", 200, 100, 50},
      {"halves.hdr", {"--sky-exposure", "-1"}, "down.obj", "bottom", 20, 40, 60},
      // Two lights' fixed point, as --sky's (107 67 52 for these colours).
      {"halves.hdr", {"--sky-exposure", "-1"}, "upright.obj", "front", 110, 70, 55, 4},
      {"front.hdr", {}, "upright.obj", "front", 255, 255, 255},
      {"front.hdr", {}, "back.obj", "back", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.image) + " " + c.model);
    std::vector<std::string> args{"--ambient", "1", "--sky-image", file(c.image), "--view", c.view};
    args.insert(args.end(), c.more.begin(), c.more.end());
    const Picture p = picture(args, file(c.model), std::string(c.model) + ".png");
    ASSERT_FALSE(p.empty());
    expectColour(p.at(100, 100), c.r, c.g, c.b, c.within);
  }
  // The image's upper and lower halves light as --sky with their colours.
  const Picture image = picture({"--ambient", "1", "--sky-image", file("halves.hdr"), "--sky-exposure", "-1",
                                 "--view", "front"},
                                file("upright.obj"), "image.png");
  const Picture hemisphere = picture({"--ambient", "1", "--sky", "200", "100", "50", "20", "40", "60", "--view", "front"},
                                     file("upright.obj"), "hemisphere.png");
  ASSERT_FALSE(image.empty());
  ASSERT_FALSE(hemisphere.empty());
  const uint8_t* h = hemisphere.at(100, 100);
  expectColour(image.at(100, 100), h[0], h[1], h[2], 1);
}

// A sky image brighter than full clips without --tone-map and eases below
// full with it.
TEST_F(RenderLight, SkyImageTakesTheToneMap) {
  writeFile(file("upright.obj"), square("0 0 1", kWallCorners));
  writeHdr(file("bright.hdr"), 8, 4, [](float, float) { return std::array<float, 3>{1.6f, 0.8f, 0.4f}; });
  const std::vector<std::string> base{"--ambient", "1", "--sky-image", file("bright.hdr"), "--view", "front"};
  const Picture clipped = picture(base, file("upright.obj"), "clipped.png");
  std::vector<std::string> mapped = base;
  mapped.push_back("--tone-map");
  const Picture eased = picture(mapped, file("upright.obj"), "eased.png");
  ASSERT_FALSE(clipped.empty());
  ASSERT_FALSE(eased.empty());
  expectColour(clipped.at(100, 100), 255, 204, 102, 3);
  // The brightest channel's 1.6 becomes 0.6 + 0.4 (1 - e^-2.5); the others
  // keep their ratios to it.
  const float g = (0.6f + 0.4f * (1 - std::exp(-2.5f))) / 1.6f;
  expectColour(eased.at(100, 100), int(std::lround(255 * 1.6f * g)), int(std::lround(255 * 0.8f * g)),
               int(std::lround(255 * 0.4f * g)), 3);
}

TEST_F(RenderLight, BadSkyImagesGetTheirMessageAndCode) {
  const std::string cube = model("PLY/cube.ply");
  writeFile(file("text.hdr"), "no picture here\n");
  writeFile(file("huge.hdr"), "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 20000 +X 40000\n");
  // A picture cut off half way.
  ASSERT_FALSE(picture({}, cube, "whole.png").empty());
  {
    std::ifstream in(file("whole.png"), std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    writeFile(file("short.png"), whole.substr(0, whole.size() / 2));
  }
  std::filesystem::create_directory(file("dir.hdr"));
  const struct {
    std::vector<std::string> args;
    int code;
    const char* message;
  } cases[] = {
      {{"--sky-image", file("missing.hdr"), cube, "x.png"}, 6, "cannot open"},
      {{"--sky-image", file("dir.hdr"), cube, "x.png"}, 6, "is not a regular file"},
      {{"--sky-image", file("text.hdr"), cube, "x.png"}, 6, "is no image format known here"},
      {{"--sky-image", file("huge.hdr"), cube, "x.png"}, 6, "is 40000 x 20000 pixels"},
      {{"--sky-image", file("short.png"), cube, "x.png"}, 6, "cannot decode"},
      {{"--sky", "--sky-image", file("text.hdr"), cube, "x.png"}, 1, "--sky and --sky-image exclude each other"},
      {{"--sky-exposure", "30", cube, "x.png"}, 1, "--sky-exposure runs from -20 to 20"},
      {{cube, "x.png", "--sky-image"}, 1, "--sky-image needs a file name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const ProgramRun r = render(c.args);
    EXPECT_EQ(r.exitCode, c.code);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  EXPECT_FALSE(std::filesystem::exists(file("x.png")));
  const ProgramRun alone = render({"--sky-exposure", "1", cube, file("x.png")});
  EXPECT_EQ(alone.exitCode, 0);
  EXPECT_NE(alone.err.find("WARNING --sky-exposure is for --sky-image"), std::string::npos) << alone.err;
}

// Bands lit by different sky images are bands of different renders: the
// image's bytes are part of their identity, not only its name.
TEST_F(RenderLight, BandsOfDifferentSkyImagesDoNotStitch) {
  writeFile(file("upright.obj"), square("0 0 1", kWallCorners));
  auto band = [&](int i, float value) {
    writeHdr(file("sky.hdr"), 8, 4, [value](float, float) { return std::array<float, 3>{value, value, value}; });
    const ProgramRun r = render({"--no-progress", "-s", "32", "32", "--sky-image", file("sky.hdr"), "--band",
                                 std::to_string(i), "2", file("upright.obj"), file("b" + std::to_string(i) + ".6tv")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
  };
  band(0, 0.5f);
  band(1, 0.5f);
  EXPECT_EQ(run(STITCH_PATH, {file("same.6tv"), file("b0.6tv"), file("b1.6tv")}).exitCode, 0);
  band(1, 0.25f);
  const ProgramRun r = run(STITCH_PATH, {file("mixed.6tv"), file("b0.6tv"), file("b1.6tv")});
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.err.find("bands of different renders"), std::string::npos) << r.err;
}

}  // namespace
