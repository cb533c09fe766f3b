// tavelle-render's shadows and ground: the shadow a card casts on a floor
// has the area its geometry gives, and the ground receives it as the
// model's own floor does.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/render/render_support.h"

namespace {

// A white 2 x 2 card at height 1 over the origin.
const char* const kCard = "v -1 1 -1\nv -1 1 1\nv 1 1 1\nv 1 1 -1\nf 1 2 3 4\n";

// The eye straight above the point (0, 0.5, 0) at distance 6, the light 45
// degrees from the vertical towards +x (in view space x is +x, and -z
// looks back up at the eye).
const std::vector<std::string> kTop = {"--no-progress", "-s", "200",        "200", "--view", "top", "--target", "0",
                                       "0.5",           "0",  "--distance", "6",   "-l",     "1",   "0",        "-1"};
constexpr double kDistance = 6, kHalfField = 22.5 * M_PI / 180;

// Pixels of shadow, summed as shares between the lit floor's value and the
// shadow's (the card is lit as the floor is).
double shadowArea(const Picture& p, int lit, int dark) {
  double sum = 0;
  for (size_t i = 0; i + 3 < p.rgba.size(); i += 4)
    if (p.rgba[i + 3] == 255) sum += std::clamp(double(lit - p.rgba[i + 1]) / (lit - dark), 0.0, 1.0);
  return sum;
}

class RenderShadow : public RenderRun {
 protected:
  ProgramRun top(std::vector<std::string> more, const std::string& model, const std::string& out) {
    std::vector<std::string> a = kTop;
    a.insert(a.end(), more.begin(), more.end());
    a.insert(a.end(), {model, out});
    return render(a);
  }
  // The floor's value at world (x, 0, z): from above, x goes right and z down.
  static const uint8_t* floorAt(const Picture& p, double x, double z) {
    const double s = 100 / ((kDistance + 0.5) * std::tan(kHalfField));
    return p.at(int(100 + x * s), int(100 + z * s));
  }
};

// The card's shadow falls one unit towards -x: x from -2 to 0, z from -1
// to 1. From the eye the card hides the floor out to k = 6.5 / 5.5 of its
// size, so what shows of the shadow is x from -2 to -k over z from -1 to
// 1: (2 - k) x 2 square units of floor, s pixels a unit at its depth.
TEST_F(RenderShadow, CardShadowOnTheFloorHasItsArea) {
  writeFile(file("card.obj"), std::string(kCard) + "v -4 0 -4\nv -4 0 4\nv 4 0 4\nv 4 0 -4\nf 5 6 7 8\n");
  ProgramRun r = top({"--shadows"}, "card.obj", "shadow.png");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Picture p = readPng(file("shadow.png"));
  const int lit = floorAt(p, 3, 0)[1], dark = floorAt(p, -1.5, 0)[1];
  EXPECT_GT(lit - dark, 30) << "the shadow takes the light away";
  EXPECT_EQ(floorAt(p, 0.5, 0)[1], lit) << "the card is lit as the floor";
  const double k = (kDistance + 0.5) / (kDistance - 0.5);
  const double s = 100 / ((kDistance + 0.5) * std::tan(kHalfField));
  const double expected = (2 - k) * 2 * s * s;
  EXPECT_NEAR(shadowArea(p, lit, dark), expected, expected * 0.01);
  // Without --shadows the floor is lit all over, with the same values.
  r = top({}, "card.obj", "plain.png");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Picture plain = readPng(file("plain.png"));
  EXPECT_EQ(floorAt(plain, -1.5, 0)[1], lit);
  EXPECT_LT(shadowArea(plain, lit, dark), 1.0);
}

// The ground lies under the model's lowest point and takes the shadow as
// a floor of the model's own does; a checker has squares of two colours.
TEST_F(RenderShadow, GroundReceivesTheShadow) {
  // The card, and a speck on the floor's level that sets the model's lowest point.
  writeFile(file("white.mtl"), "newmtl white\nKd 1 1 1\n");
  writeFile(file("card.obj"), "mtllib white.mtl\nusemtl white\n" + std::string(kCard) +
                                  "v 3.5 0 3.5\nv 3.5 0 3.6\nv 3.6 0 3.6\nf 5 6 7\n");
  ProgramRun r = top({"--shadows", "--ground", "255", "255", "255"}, "card.obj", "ground.png");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Picture p = readPng(file("ground.png"));
  const int lit = floorAt(p, 3, 0)[1], dark = floorAt(p, -1.5, 0)[1];
  EXPECT_GT(lit - dark, 30);
  EXPECT_EQ(floorAt(p, 0.5, 0)[1], lit) << "the card is lit as the ground";
  const double k = (kDistance + 0.5) / (kDistance - 0.5);
  const double s = 100 / ((kDistance + 0.5) * std::tan(kHalfField));
  const double expected = (2 - k) * 2 * s * s;
  EXPECT_NEAR(shadowArea(p, lit, dark), expected, expected * 0.015);
  // A ground reaches past the picture here: no background shows.
  EXPECT_EQ(coverageOf(p).share, 1.0);

  r = top({"--ground", "checker", "250", "50", "50", "50", "50", "250"}, "card.obj", "checker.png");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Picture c = readPng(file("checker.png"));
  int reddish = 0, bluish = 0;
  for (size_t i = 0; i + 3 < c.rgba.size(); i += 4) {
    reddish += c.rgba[i] > c.rgba[i + 2] + 60;
    bluish += c.rgba[i + 2] > c.rgba[i] + 60;
  }
  EXPECT_GT(reddish, 4000);
  EXPECT_GT(bluish, 4000);
  // Mistakes.
  r = top({"--ground", "300", "0", "0"}, "card.obj", "x.png");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("colour values run from 0 to 255"), std::string::npos) << r.err;
}

}  // namespace
