// tavelle-render's orthographic view: sizes from the automatic framing or
// the field of view, parallel edges, and the turntable.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/render/render_support.h"

namespace {

// Coverage summed over the picture, in pixels.
double coveredPixels(const Picture& p) {
  double sum = 0;
  for (size_t i = 3; i < p.rgba.size(); i += 4) sum += p.rgba[i] / 255.0;
  return sum;
}

// Coverage summed down one column, in pixels.
double columnCoverage(const Picture& p, int x) {
  double sum = 0;
  for (int y = 0; y < p.height; ++y) sum += p.at(x, y)[3] / 255.0;
  return sum;
}

class RenderOrtho : public RenderRun {
 protected:
  void SetUp() override {
    writeFile(file("square.obj"), "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nf 1 2 3 4\n");
    // 10 long along x, 1 high and deep.
    writeFile(file("long.obj"),
              "v -5 -0.5 -0.5\nv 5 -0.5 -0.5\nv 5 0.5 -0.5\nv -5 0.5 -0.5\n"
              "v -5 -0.5 0.5\nv 5 -0.5 0.5\nv 5 0.5 0.5\nv -5 0.5 0.5\n"
              "f 5 6 7 8\nf 1 4 3 2\nf 2 3 7 6\nf 1 5 8 4\nf 4 8 7 3\nf 1 2 6 5\n");
  }
  Picture shot(const std::string& model, int w, int h, std::vector<std::string> more) {
    std::vector<std::string> a{"--no-progress", "-s", std::to_string(w), std::to_string(h), "-l", "0", "0", "-1"};
    a.insert(a.end(), more.begin(), more.end());
    a.insert(a.end(), {model, "o.png"});
    const ProgramRun r = render(a);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return readPng(file("o.png"));
  }
};

// The 2 x 2 square (bounding radius r = sqrt 2) seen orthographically:
// the framing makes half the narrower side of the view r (1 + margin) /
// zoom, whatever the distance, so on a picture whose narrower side has N
// pixels a unit spans N / (2 half) pixels; from the side at an angle t the
// square is cos t as wide. With --eye and no framing, half is what the
// field spans at the target.
TEST_F(RenderOrtho, SquareCoversItsProjectedArea) {
  const double r = std::sqrt(2.0);
  auto half = [&](double margin, double zoom) { return r * (1 + margin) / zoom; };
  struct Case {
    std::vector<std::string> args;
    int w, h;
    double half, widthShare;
  };
  const Case cases[] = {
      {{"--view", "front"}, 200, 200, half(0.05, 1), 1},
      {{"--view", "front", "--zoom", "1.3"}, 200, 200, half(0.05, 1.3), 1},
      {{"--view", "front", "--margin", "0.5"}, 200, 200, half(0.5, 1), 1},
      {{"--view", "front", "--margin", "0", "--zoom", "0.8"}, 200, 200, half(0, 0.8), 1},
      {{"--view", "front", "--distance", "4"}, 200, 200, half(0.05, 1), 1},
      {{"--view", "front", "--distance", "60"}, 200, 200, half(0.05, 1), 1},
      {{}, 200, 200, half(0.05, 1), -1},  // the default eye, its angle below
      {{"--zoom", "1.25"}, 300, 200, half(0.05, 1.25), -1},
      {{"--view", "front"}, 300, 200, half(0.05, 1), 1},
      {{"--view", "front"}, 200, 300, half(0.05, 1), 1},
      {{"--orbit", "60", "0"}, 200, 200, half(0.05, 1), 0.5},
      {{"--eye", "0", "0", "3", "--fov", "90"}, 200, 200, 3.0, 1},
      {{"--eye", "0", "0", "3", "--fov", "40", "--target", "0", "0", "0"}, 240, 200, 3 * std::tan(20 * M_PI / 180), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " half " << c.half << " " << testing::PrintToString(c.args));
    std::vector<std::string> args{"--ortho"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Picture p = shot("square.obj", c.w, c.h, args);
    ASSERT_EQ(p.width, c.w);
    const double unit = std::min(c.w, c.h) / (2 * c.half);
    // The default eye lies along (0.5, 0.4, 1): the square's normal is
    // 1 / |(0.5, 0.4, 1)| of the way to it, and so is its projected area.
    const double share = c.widthShare > 0 ? c.widthShare : 1 / std::sqrt(0.25 + 0.16 + 1);
    const double area = 4 * unit * unit * share;
    const double perimeter = 2 * unit * (2 + 2 * std::sqrt(share));
    EXPECT_NEAR(coveredPixels(p), area, perimeter * 0.5);
  }
}

// Parallel edges stay parallel: the long box seen at an angle from its
// side is equally high at its near and its far end, as high as the hand
// value; in perspective its near end is the higher.
TEST_F(RenderOrtho, ParallelEdgesStayParallel) {
  const double r = std::sqrt(100.0 + 1 + 1) / 2;
  const double unit = 200 / (2 * r * 1.05);
  for (bool ortho : {true, false}) {
    SCOPED_TRACE(ortho ? "orthographic" : "perspective");
    std::vector<std::string> args{"-f", "BOX16F", "--orbit", "50", "0"};
    if (ortho) args.push_back("--ortho");
    const Picture p = shot("long.obj", 400, 200, args);
    ASSERT_EQ(p.width, 400);
    const Coverage c = coverageOf(p);
    ASSERT_GT(c.boxWidth(), 100);
    const int nearX = c.x0 + c.boxWidth() / 10, farX = c.x1 - c.boxWidth() / 10;
    const double nearH = columnCoverage(p, nearX), farH = columnCoverage(p, farX);
    if (ortho) {
      EXPECT_NEAR(nearH, farH, 0.02);
      EXPECT_NEAR(nearH, unit, 0.1);
    } else {
      EXPECT_GT(std::fabs(nearH - farH), 2.0) << "the control: perspective makes the ends differ";
    }
  }
}

TEST_F(RenderOrtho, TurntableGoesRoundTheOrbit) {
  const ProgramRun r = render({"--no-progress", "-s", "64", "48", "--ortho", "--view", "front", "--elevation", "20",
                               "--frames", "4", "long.obj", "turn.png"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const char* const quarters[] = {"0", "90", "180", "270"};
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    const ProgramRun one = render(
        {"--no-progress", "-s", "64", "48", "--ortho", "--orbit", quarters[k], "20", "long.obj", "one.png"});
    ASSERT_EQ(one.exitCode, 0) << one.err;
    char name[32];
    std::snprintf(name, sizeof name, "turn_%04d.png", k);
    EXPECT_TRUE(readFile(file(name)) == readFile(file("one.png")));
  }
  // Without an orbit the fitted view keeps its size round the turntable:
  // the long box end-on (frame 1 of 4 from the front) is its 1 x 1 end.
  ASSERT_EQ(render({"--no-progress", "-s", "100", "100", "--ortho", "--eye", "0", "0", "20", "--target", "0", "0",
                    "0", "--fov", "30", "--frames", "4", "long.obj", "t.png"})
                .exitCode,
            0);
  const double unit = 100 / (2 * 20 * std::tan(15 * M_PI / 180));
  EXPECT_NEAR(coveredPixels(readPng(file("t_0001.png"))), unit * unit, 4 * unit * 0.5);
  EXPECT_NEAR(coveredPixels(readPng(file("t_0000.png"))), 10 * unit * unit, 22 * unit * 0.5);
}

// The eye's distance changes nothing in an orthographic view: an eye
// inside the model sees all of it, as one far away does, and a shadow
// volume reaching towards it is not cut by its near plane.
TEST_F(RenderOrtho, AnEyeInsideTheModelSeesAllOfIt) {
  writeFile(file("two.mtl"), "newmtl red\nKd 1 0 0\nnewmtl blue\nKd 0 0 1\n");
  writeFile(file("two.obj"),
            "mtllib two.mtl\nv -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\nv -2 -2 0\nv 2 -2 0\nv 2 2 0\nv -2 2 0\n"
            "usemtl red\nf 1 2 3 4\nusemtl blue\nf 5 6 7 8\n");
  // A unit from eye to target and a field of 120 degrees: the view spans
  // tan 60 = 1.73 each way, the wall 2, the red square 1.
  for (auto [eye, target] : {std::pair{"0.5", "-0.5"}, {"40", "39"}}) {
    SCOPED_TRACE(eye);
    const Picture p = shot("two.obj", 40, 40,
                           {"--ortho", "--up-axis", "y", "--eye", "0", "0", eye, "--target", "0", "0", target,
                            "--fov", "120"});
    ASSERT_EQ(p.width, 40);
    EXPECT_EQ(coverageOf(p).share, 1.0) << "the wall fills the view";
    const uint8_t* centre = p.at(20, 20);
    EXPECT_GT(centre[0], 150);
    EXPECT_LT(centre[2], 60) << "the red square in front of the eye's place is seen";
    const uint8_t* corner = p.at(1, 1);
    EXPECT_GT(corner[2], 150) << "the blue wall about it";
    EXPECT_EQ(colourfulPixels(p, 100) , 40 * 40);
  }
}

}  // namespace
