// The environment light's prefiltering against the cosine integral worked
// out by hand, and against a brute-force sum over the image's pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "render/environment_light.h"

namespace {

using Radiance = std::function<void(Vec3 dir, float out[3])>;

// An image whose pixel takes the radiance at its centre's direction.
std::vector<float> imageOf(int w, int h, const Radiance& radiance) {
  std::vector<float> rgb(size_t(w) * size_t(h) * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      radiance(equirectDirection((x + 0.5f) / w, (y + 0.5f) / h), &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3]);
  return rgb;
}

// The irradiance over pi that the image's pixels give a surface facing n,
// each pixel cut into 8 x 8 patches of their own solid angle.
void bruteForce(const std::vector<float>& rgb, int w, int h, Vec3 n, double out[3]) {
  const double pi = 3.14159265358979323846;
  out[0] = out[1] = out[2] = 0;
  const int sub = 8;
  for (int y = 0; y < h * sub; ++y) {
    const double t0 = pi * y / (h * sub), t1 = pi * (y + 1) / (h * sub);
    const double solid = (std::cos(t0) - std::cos(t1)) * 2 * pi / (w * sub);
    for (int x = 0; x < w * sub; ++x) {
      const Vec3 d = equirectDirection((x + 0.5f) / (w * sub), (y + 0.5f) / (h * sub));
      const double c = std::max(0.0f, dot(d, n));
      const float* px = &rgb[(size_t(y / sub) * size_t(w) + size_t(x / sub)) * 3];
      for (int k = 0; k < 3; ++k) out[k] += px[k] * c * solid / pi;
    }
  }
}

const Vec3 kUp{0, 1, 0}, kDown{0, -1, 0}, kSides[4] = {{1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}};

// The orientation the help text and the README give.
TEST(EnvironmentLight, ImageTopIsUpAndItsMiddleColumnWhereTheFrontCameraLooks) {
  const struct {
    float u, v;
    Vec3 dir;
  } cases[] = {{0.5f, 0.5f, {0, 0, -1}}, {0.75f, 0.5f, {1, 0, 0}}, {0.25f, 0.5f, {-1, 0, 0}},
               {0.0f, 0.5f, {0, 0, 1}},  {0.5f, 0.0f, {0, 1, 0}},  {0.3f, 1.0f, {0, -1, 0}}};
  for (const auto& c : cases) {
    const Vec3 d = equirectDirection(c.u, c.v);
    EXPECT_NEAR(d.x, c.dir.x, 1e-6);
    EXPECT_NEAR(d.y, c.dir.y, 1e-6);
    EXPECT_NEAR(d.z, c.dir.z, 1e-6);
  }
}

// A constant image lights every face with its value (the irradiance over
// pi), in one light colour that gives it exactly.
TEST(EnvironmentLight, ConstantImageGivesItsValueEverywhereInOneColour) {
  const float value[3] = {0.8f, 0.4f, 0.2f};
  const int w = 12, h = 6;  // coarse: the pixels' solid angles are taken exactly
  EnvironmentLight env;
  prefilterEnvironment(imageOf(w, h, [&](Vec3, float o[3]) { std::copy(value, value + 3, o); }).data(), w, h, &env);
  for (Vec3 n : {kUp, kDown, kSides[0], kSides[1], kSides[2], kSides[3], normalise({1, -2, 3})}) {
    float e[3];
    env.irradiance(n, e);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(e[c], value[c], 1e-5);
    float a, b;
    env.split(e, &a, &b);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(a * env.fraction[0][c] + b * env.fraction[1][c], value[c], 1e-5);
  }
  EXPECT_EQ(env.colours[0][0], 255);
  EXPECT_EQ(env.colours[0][1], 128);
  EXPECT_EQ(env.colours[0][2], 64);
}

// Sky s above the horizon, ground g below: the cosine integral gives a
// face tilted t from up s (1 + cos t) / 2 + g (1 - cos t) / 2 (up: s, down:
// g, sideways: their mean). Nine coefficients give this step exactly (the
// bands they leave out hold none of its irradiance), so only the float
// rounding is left.
TEST(EnvironmentLight, UpperHalfBrightGivesTheCosineIntegral) {
  const float s[3] = {3, 1, 0.5f}, g[3] = {0.1f, 0.2f, 0.4f};
  const int w = 16, h = 8;
  EnvironmentLight env;
  prefilterEnvironment(
      imageOf(w, h, [&](Vec3 d, float o[3]) { std::copy(d.y > 0 ? s : g, (d.y > 0 ? s : g) + 3, o); }).data(), w, h,
      &env);
  std::vector<Vec3> normals{
      kUp, kDown, kSides[0], kSides[1], kSides[2], kSides[3], normalise({1, 1, 0}), normalise({0, -1, 2})};
  for (Vec3 n : normals) {
    SCOPED_TRACE(n.y);
    float e[3];
    env.irradiance(n, e);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(e[c], s[c] * (1 + n.y) / 2 + g[c] * (1 - n.y) / 2, 1e-4);
    // Two colours make every mixture of sky and ground, to the light
    // bytes' 7 bits (a 128th of a colour's brightest channel, spread by the
    // least squares).
    float a, b;
    env.split(e, &a, &b);
    const float most = std::max({e[0], e[1], e[2]});
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(a * env.fraction[0][c] + b * env.fraction[1][c], e[c], 2e-2 * most);
  }
}

// A bright patch off to one side: the nine coefficients are only an
// approximation of such light, good to a few hundredths of the image's
// brightest irradiance (the patch's sharp edge is what they smooth), and
// the patch lights the side it is on.
TEST(EnvironmentLight, BrightPatchAgreesWithBruteForceWithinTheApproximation) {
  const int w = 32, h = 16;
  const std::vector<float> rgb = imageOf(w, h, [](Vec3 d, float o[3]) {
    const float patch = dot(d, normalise({1, 0.5f, 0})) > 0.8f ? 5.0f : 0.0f;
    o[0] = 0.2f + patch, o[1] = 0.3f + patch * 0.8f, o[2] = 0.5f;
  });
  EnvironmentLight env;
  prefilterEnvironment(rgb.data(), w, h, &env);
  double brightest = 0;
  for (Vec3 n : {kUp, kDown, kSides[0], kSides[1], kSides[2], kSides[3], normalise({1, 0.5f, 0})}) {
    double want[3];
    bruteForce(rgb, w, h, n, want);
    brightest = std::max(brightest, want[0]);
    float e[3];
    env.irradiance(n, e);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(e[c], want[c], 0.06 * 1.3) << "normal " << n.x << " " << n.y << " " << n.z;
  }
  float towards[3], away[3];
  env.irradiance(normalise({1, 0.5f, 0}), towards);
  env.irradiance(normalise({-1, -0.5f, 0}), away);
  EXPECT_GT(towards[0], 1.0f);
  EXPECT_LT(away[0], 0.3f);
  EXPECT_GT(brightest, 1.0);
}

}  // namespace
