// tavelle-render's orbit camera: presets, azimuth and elevation, distance,
// margin and zoom, and the turntable on the same orbit.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/render/render_support.h"

namespace {

// A cube of side 2 about the origin, each face a colour of its own: front
// (+z) red, back cyan, right (+x) green, left magenta, top (+y) blue,
// bottom yellow.
void writeColourCube(const std::string& dir) {
  writeFile(dir + "/cube.mtl",
            "newmtl red\nKd 1 0 0\nnewmtl cyan\nKd 0 1 1\nnewmtl green\nKd 0 1 0\n"
            "newmtl magenta\nKd 1 0 1\nnewmtl blue\nKd 0 0 1\nnewmtl yellow\nKd 1 1 0\n");
  writeFile(dir + "/cube.obj",
            "mtllib cube.mtl\n"
            "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
            "usemtl red\nf 5 6 7 8\nusemtl cyan\nf 1 4 3 2\nusemtl green\nf 2 3 7 6\n"
            "usemtl magenta\nf 1 5 8 4\nusemtl blue\nf 4 8 7 3\nusemtl yellow\nf 1 2 6 5\n");
}

enum Hue { kRed, kCyan, kGreen, kMagenta, kBlue, kYellow, kHues };

// Opaque pixels of each face's hue.
std::vector<int> hueCounts(const Picture& p, int* opaque) {
  std::vector<int> n(kHues, 0);
  *opaque = 0;
  for (size_t i = 0; i + 3 < p.rgba.size(); i += 4) {
    const int r = p.rgba[i], g = p.rgba[i + 1], b = p.rgba[i + 2];
    if (p.rgba[i + 3] != 255) continue;
    ++*opaque;
    const int lo = std::min({r, g, b}), hi = std::max({r, g, b});
    if (hi - lo < 30) continue;
    auto on = [&](int c) { return c - lo > (hi - lo) / 2; };
    const int key = on(r) * 4 + on(g) * 2 + on(b);
    static const int kHueOf[8] = {-1, kBlue, kGreen, kCyan, kRed, kMagenta, kYellow, -1};
    if (kHueOf[key] >= 0) ++n[kHueOf[key]];
  }
  return n;
}

// Coverage summed over the picture, in pixels.
double coveredPixels(const Picture& p) {
  double sum = 0;
  for (size_t i = 3; i < p.rgba.size(); i += 4) sum += p.rgba[i] / 255.0;
  return sum;
}

class RenderOrbit : public RenderRun {
 protected:
  void SetUp() override { writeColourCube(dir_.path()); }
  ProgramRun shot(std::vector<std::string> more, const std::string& out) {
    std::vector<std::string> a{"--no-progress", "-s", "80", "80", "-l", "0", "0", "-1"};
    a.insert(a.end(), more.begin(), more.end());
    a.insert(a.end(), {"cube.obj", out});
    return render(a);
  }
};

TEST_F(RenderOrbit, PresetsAndAnglesFaceTheirSides) {
  struct Case {
    std::vector<std::string> args;
    Hue face;
  };
  const Case cases[] = {
      {{"--view", "front"}, kRed},     {{"--view", "back"}, kCyan},          {{"--view", "right"}, kGreen},
      {{"--view", "side"}, kGreen},    {{"--view", "left"}, kMagenta},       {{"--view", "top"}, kBlue},
      {{"--view", "bottom"}, kYellow}, {{"--orbit", "-90", "0"}, kMagenta},  {{"--azimuth", "180"}, kCyan},
      {{"--elevation", "90"}, kBlue},  {{"--orbit", "450", "-90"}, kYellow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const ProgramRun r = shot(c.args, "v.png");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    int opaque = 0;
    const std::vector<int> n = hueCounts(readPng(file("v.png")), &opaque);
    EXPECT_GT(opaque, 1000);
    EXPECT_GT(n[c.face], opaque * 95 / 100) << "the face looked at fills the picture";
  }
  // The same camera by preset and by angles.
  ASSERT_EQ(shot({"--view", "right"}, "a.png").exitCode, 0);
  ASSERT_EQ(shot({"--orbit", "90", "0"}, "b.png").exitCode, 0);
  ASSERT_EQ(shot({"--azimuth", "90", "--elevation", "0"}, "c.png").exitCode, 0);
  EXPECT_TRUE(readFile(file("a.png")) == readFile(file("b.png")));
  EXPECT_TRUE(readFile(file("a.png")) == readFile(file("c.png")));
  // From the top the front lies at the bottom of the picture: a floor red
  // at its front (z from 0.5 to 1), blue behind.
  writeFile(file("floor.mtl"), "newmtl red\nKd 1 0 0\nnewmtl blue\nKd 0 0 1\n");
  writeFile(file("floor.obj"),
            "mtllib floor.mtl\nv -1 0 1\nv 1 0 1\nv 1 0 0.5\nv -1 0 0.5\nv 1 0 -1\nv -1 0 -1\n"
            "usemtl red\nf 1 2 3 4\nusemtl blue\nf 4 3 5 6\n");
  ASSERT_EQ(render({"--no-progress", "-s", "80", "80", "--view", "top", "floor.obj", "t.png"}).exitCode, 0);
  const Picture top = readPng(file("t.png"));
  int redLow = 0, redHigh = 0;
  for (int y = 0; y < top.height; ++y)
    for (int x = 0; x < top.width; ++x) {
      const uint8_t* p = top.at(x, y);
      if (p[3] == 255 && p[0] > p[2] + 30 && p[0] > p[1] + 30) (y > top.height / 2 ? redLow : redHigh)++;
    }
  EXPECT_GT(redLow, 200);
  EXPECT_EQ(redHigh, 0);
}

// From far along the cube's diagonal with a narrow field (nearly a
// parallel view), the three faces seen cover equal areas.
TEST_F(RenderOrbit, IsoSeesThreeFacesAlike) {
  const ProgramRun r = shot({"--view", "iso", "--distance", "100", "--fov", "2"}, "iso.png");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  int opaque = 0;
  const std::vector<int> n = hueCounts(readPng(file("iso.png")), &opaque);
  const int total = n[kRed] + n[kGreen] + n[kBlue];
  EXPECT_GT(total, opaque * 9 / 10);
  for (Hue h : {kRed, kGreen, kBlue}) {
    EXPECT_NEAR(n[h], total / 3.0, total * 0.03) << "face " << h;
  }
}

// A 2 x 2 square in the plane through its centre, seen straight on from
// distance d with a vertical field of 2a, covers a square of side
// W / (d tan a) pixels of a W x W picture: coverage is area, to the
// filter's quarter rows along the top and bottom edges.
TEST_F(RenderOrbit, DistanceMarginAndZoomPlaceTheEye) {
  writeFile(file("square.obj"), "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nf 1 2 3 4\n");
  const double a = 22.5 * M_PI / 180, w = 200;
  const double radius = std::sqrt(2.0);  // half the box's diagonal
  auto side = [&](double d) { return w / (d * std::tan(a)); };
  auto fitted = [&](double margin, double zoom) { return radius * (1 + margin) / std::sin(a) / zoom; };
  struct Case {
    std::vector<std::string> args;
    double distance;
  };
  const Case cases[] = {
      {{"--distance", "4"}, 4},
      {{"--distance", "9.5"}, 9.5},
      {{}, fitted(0.05, 1)},
      {{"--zoom", "1.5"}, fitted(0.05, 1.5)},
      {{"--margin", "0.5"}, fitted(0.5, 1)},
      {{"--margin", "0", "--zoom", "0.8"}, fitted(0, 0.8)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    std::vector<std::string> args{"--no-progress", "-s", "200", "200", "--view", "front"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"square.obj", "sq.png"});
    const ProgramRun r = render(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const double s = side(c.distance);
    EXPECT_NEAR(coveredPixels(readPng(file("sq.png"))), s * s, s * 0.5);
  }
  // Without an orbit a zoom moves the fitted eye along its own line: half
  // the distance, about twice the size across.
  ASSERT_EQ(render({"--no-progress", "-s", "200", "200", "--zoom", "0.5", "square.obj", "z1.png"}).exitCode, 0);
  ASSERT_EQ(render({"--no-progress", "-s", "200", "200", "square.obj", "z2.png"}).exitCode, 0);
  const Coverage small = coverageOf(readPng(file("z1.png"))), large = coverageOf(readPng(file("z2.png")));
  EXPECT_NEAR(double(large.boxWidth()) / small.boxWidth(), 2.0, 0.15);
}

TEST_F(RenderOrbit, TurntableGoesRoundTheOrbit) {
  ProgramRun r = shot({"--view", "front", "--elevation", "20", "--frames", "4"}, "turn.png");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const char* const quarters[] = {"0", "90", "180", "270"};
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    r = shot({"--orbit", quarters[k], "20"}, "one.png");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    char name[32];
    std::snprintf(name, sizeof name, "turn_%04d.png", k);
    EXPECT_TRUE(readFile(file(name)) == readFile(file("one.png")));
  }
}

TEST_F(RenderOrbit, Mistakes) {
  struct Bad {
    std::vector<std::string> args;
    const char* message;
  };
  const Bad bad[] = {
      {{"--view", "front", "--eye", "0", "0", "5"}, "both place the eye"},
      {{"--view", "diagonal"}, "--view takes front, back"},
      {{"--elevation", "91"}, "--elevation takes degrees from -90 to 90"},
      {{"--orbit", "0", "-95"}, "the elevation runs from -90 to 90"},
      {{"--distance", "0"}, "--distance takes a distance above 0"},
      {{"--zoom", "0"}, "--zoom takes a factor"},
      {{"--margin", "-1"}, "--margin takes a share"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.message);
    const ProgramRun r = shot(b.args, "x.png");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(b.message), std::string::npos) << r.err;
  }
}

}  // namespace
