/*
 * Turns an equirectangular image into nine spherical harmonic coefficients of irradiance a
 * channel, then into two light colours whose weighted sum approximates that irradiance.
 * loadEnvironmentLight checks and decodes a file and passes its pixels to prefilterWith, which
 * integrates them against the basis and applies the cosine lobe. chooseColours then samples the
 * finished coefficients through irradiance, so it has to run after they are set. split relies on
 * the fractions and the solving rows that chooseColours leaves behind.
 */
#include "render/environment_light.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <stb/stb_image.h>

#include "runtime/error.h"

namespace {
constexpr double kPiD = 3.14159265358979323846;
// The real spherical harmonics' constants, bands 0 to 2.
const double kK0 = 0.5 * std::sqrt(1 / kPiD), kK1 = std::sqrt(3 / (4 * kPiD)), kK2 = 0.5 * std::sqrt(15 / kPiD),
             kK3 = 0.25 * std::sqrt(5 / kPiD), kK4 = 0.25 * std::sqrt(15 / kPiD);
// A cosine lobe's convolution, over pi, band by band.
constexpr double kBand[3] = {1.0, 2.0 / 3.0, 0.25};
// Brighter values (a sun in an HDR image reaches 1e5) are taken as this.
constexpr float kBrightest = 1e9f;

// Each basis function as f(theta) g(phi) times a constant, in the image's
// angles: theta from straight up, phi from -z towards +x. The direction is
// (sin t sin p, cos t, -sin t cos p).
enum F { f1, fc, fs, fcs, f3cc, fss };
// prefilterWith uses these values as indices 0 to 4 into its column and row sums, so a new kind
// means widening those arrays and loops.
enum G { g1, gMinusCos, gSin, gMinusSinCos, gMinusCos2 };
struct Basis {
  F f;
  G g;
  double k;
  int band;
};
// The order must match y[0] to y[8] in basisAt, since irradiance multiplies coefficient k by y[k].
const Basis kBasis[9] = {
    {f1, g1, kK0, 0},             // 1
    {fc, g1, kK1, 1},             // y
    {fs, gMinusCos, kK1, 1},      // z
    {fs, gSin, kK1, 1},           // x
    {fcs, gSin, kK2, 2},          // xy
    {fcs, gMinusCos, kK2, 2},     // yz
    {f3cc, g1, kK3, 2},           // 3y^2 - 1
    {fss, gMinusSinCos, kK2, 2},  // xz
    {fss, gMinusCos2, kK4, 2},    // x^2 - z^2
};

// The same nine functions in Cartesian form, for a unit vector d; another length would throw off
// the bands against each other.
void basisAt(Vec3 d, double y[9]) {
  const double x = d.x, yy = d.y, z = d.z;
  y[0] = kK0;
  y[1] = kK1 * yy;
  y[2] = kK1 * z;
  y[3] = kK1 * x;
  y[4] = kK2 * x * yy;
  y[5] = kK2 * yy * z;
  y[6] = kK3 * (3 * yy * yy - 1);
  y[7] = kK2 * x * z;
  y[8] = kK4 * (x * x - z * z);
}

// Antiderivatives in c = cos theta of f (the theta integral with its
// sin theta is one in c), and in phi of g.
double fIntegral(F f, double c) {
  // Sine squared of theta, held at 0 because rounding near the poles could make it negative and
  // its root NaN.
  const double ss = std::max(0.0, 1 - c * c);
  switch (f) {
    case f1: return c;
    case fc: return c * c / 2;
    case fs: return (c * std::sqrt(ss) + std::asin(std::clamp(c, -1.0, 1.0))) / 2;
    case fcs: return -ss * std::sqrt(ss) / 3;
    case f3cc: return c * c * c - c;
    case fss: return c - c * c * c / 3;
  }
  return 0;
}
double gIntegral(G g, double p) {
  switch (g) {
    case g1: return p;
    case gMinusCos: return -std::sin(p);
    case gSin: return -std::cos(p);
    case gMinusSinCos: return std::cos(2 * p) / 4;
    case gMinusCos2: return -std::sin(2 * p) / 2;
  }
  return 0;
}

// 255 is full, and other bytes lose their lowest bit: 200 and 201 both give 100 / 128 = 0.78125.
float fractionOfByte(uint8_t b) { return b == 255 ? 1.0f : static_cast<float>(b >> 1) / 128.0f; }

// A light colour of the chromaticity ch (its channels' sum 1): the
// brightest channel full, the others as near as the light's bytes allow.
void colourOf(const double ch[3], uint8_t out[3]) {
  const double most = std::max({ch[0], ch[1], ch[2]});
  for (int c = 0; c < 3; ++c) {
    const double f = most > 0 ? std::max(0.0, ch[c] / most) : 1;
    // Writes 255 or an even byte, which fractionOfByte reads back without loss: 0.5 becomes 128
    // and again 0.5. The cap matters just below the threshold, where 0.997 would round to 256 and
    // not fit a byte.
    out[c] = f >= 0.998 ? 255 : static_cast<uint8_t>(std::min(254.0, 2 * std::round(f * 128)));
  }
}
}  // namespace

// v = 0 is straight up and v = 1 straight down. On the horizon, v = 0.5, the image's middle column
// looks along -z and u = 0.75 along +x.
Vec3 equirectDirection(float u, float v) {
  const double t = kPiD * v, p = 2 * kPiD * (u - 0.5);
  return {static_cast<float>(std::sin(t) * std::sin(p)), static_cast<float>(std::cos(t)),
          static_cast<float>(-std::sin(t) * std::cos(p))};
}

void EnvironmentLight::irradiance(Vec3 dir, float out[3]) const {
  double y[9];
  basisAt(dir, y);
  for (int c = 0; c < 3; ++c) {
    double e = 0;
    for (int k = 0; k < 9; ++k) e += coeff[k][c] * y[k];
    // A series cut off after band 2 can dip below zero facing away from a strong light, so
    // negative sums become 0.
    out[c] = static_cast<float>(std::max(0.0, e));
  }
}

// Least-squares weights for e = a * fraction[0] + b * fraction[1], neither below 0. If one comes
// out negative it is dropped and the other fitted alone; that refit is itself at least 0, so the
// second test cannot undo the first.
void EnvironmentLight::split(const float e[3], float* a, float* b) const {
  auto dot3 = [](const float* p, const float* q) { return p[0] * q[0] + p[1] * q[1] + p[2] * q[2]; };
  auto alone = [&](int i) {
    const float n = dot3(fraction[i], fraction[i]);
    return n > 0 ? std::max(0.0f, dot3(fraction[i], e) / n) : 0.0f;
  };
  if (single_) {
    *a = alone(0), *b = 0;
    return;
  }
  *a = dot3(solve_[0], e), *b = dot3(solve_[1], e);
  if (*a < 0) *a = 0, *b = alone(1);
  if (*b < 0) *b = 0, *a = alone(0);
}

namespace {
// value(i) returns float i of the image, three a pixel, row by row from the top. The result is
// reset first, so an empty image leaves a default light.
template <typename Value>
void prefilterWith(const Value& value, int width, int height, EnvironmentLight* out) {
  *out = EnvironmentLight();
  if (width <= 0 || height <= 0) return;
  // The phi integrals of the five kinds, column by column.
  std::vector<double> cols(static_cast<size_t>(width) * 5);
  // A basis function splits into a theta part and a phi part, so its integral over a pixel is a
  // product. The phi factors depend on the column alone and are worked out once for all rows; with
  // 4 columns, the first spans -pi to -pi/2.
  for (int x = 0; x < width; ++x) {
    const double p0 = 2 * kPiD * (static_cast<double>(x) / width - 0.5);
    const double p1 = 2 * kPiD * (static_cast<double>(x + 1) / width - 0.5);
    for (int g = 0; g < 5; ++g) cols[size_t(x) * 5 + size_t(g)] = gIntegral(G(g), p1) - gIntegral(G(g), p0);
  }
  double sum[9][3] = {};
  for (int y = 0; y < height; ++y) {
    const double c0 = std::cos(kPiD * y / height), c1 = std::cos(kPiD * (y + 1) / height);
    double rows[5][3] = {};
    size_t at = static_cast<size_t>(y) * static_cast<size_t>(width) * 3;
    for (int x = 0; x < width; ++x, at += 3) {
      const double* g = &cols[size_t(x) * 5];
      double px[3];
      for (int c = 0; c < 3; ++c) {
        // Infinity is cut to kBrightest and negatives become 0, which keeps the sums finite.
        const float v = value(at + size_t(c));
        px[c] = v > 0 ? std::min(v, kBrightest) : 0.0f;  // NaN too
      }
      for (int k = 0; k < 5; ++k)
        for (int c = 0; c < 3; ++c) rows[k][c] += px[c] * g[k];
    }
    for (int k = 0; k < 9; ++k) {
      // The cosine falls as theta grows, so the upper edge c0 is the larger and the difference is
      // taken from c0 to c1.
      const double t = fIntegral(kBasis[k].f, c0) - fIntegral(kBasis[k].f, c1);
      for (int c = 0; c < 3; ++c) sum[k][c] += kBasis[k].k * t * rows[kBasis[k].g][c];
    }
  }
  // Dividing the lobe by pi makes irradiance match the image's scale: an image of 1 everywhere
  // sums to 4 pi * kK0 for k = 0 and to 0 for the others, and irradiance returns 1.
  for (int k = 0; k < 9; ++k)
    for (int c = 0; c < 3; ++c) out->coeff[k][c] = static_cast<float>(kBand[kBasis[k].band] * sum[k][c]);

  out->chooseColours();
}
}  // namespace

void prefilterEnvironment(const float* rgb, int width, int height, EnvironmentLight* out) {
  prefilterWith([rgb](size_t i) { return rgb[i]; }, width, height, out);
}

void EnvironmentLight::chooseColours() {
  // The two colours: the chromaticities furthest apart among the
  // irradiance's over the sphere, so that an image of one colour, or of
  // mixtures of two, gives its light exactly.
  std::vector<std::array<double, 3>> chroma;
  // Samples 512 cell centres, few enough to compare every pair below, about 131,000.
  for (int i = 0; i < 16; ++i)
    for (int j = 0; j < 32; ++j) {
      float e[3];
      irradiance(equirectDirection((j + 0.5f) / 32, (i + 0.5f) / 16), e);
      const double s = double(e[0]) + e[1] + e[2];
      if (s > 0) chroma.push_back({e[0] / s, e[1] / s, e[2] / s});
    }
  // A black image has no chromaticity; this grey stands in, both colours become white and the
  // single case follows.
  if (chroma.empty()) chroma.push_back({1 / 3.0, 1 / 3.0, 1 / 3.0});
  size_t bestA = 0, bestB = 0;
  double far = 0;
  for (size_t i = 0; i < chroma.size(); ++i)
    for (size_t j = i + 1; j < chroma.size(); ++j) {
      double d = 0;
      for (int c = 0; c < 3; ++c) d += (chroma[i][c] - chroma[j][c]) * (chroma[i][c] - chroma[j][c]);
      if (d > far) far = d, bestA = i, bestB = j;
    }
  colourOf(chroma[bestA].data(), colours[0]);
  colourOf(chroma[bestB].data(), colours[1]);
  for (int i = 0; i < 2; ++i)
    for (int c = 0; c < 3; ++c) fraction[i][c] = fractionOfByte(colours[i][c]);
  const float* f0 = fraction[0];
  const float* f1v = fraction[1];
  const double g00 = double(f0[0]) * f0[0] + double(f0[1]) * f0[1] + double(f0[2]) * f0[2];
  const double g11 = double(f1v[0]) * f1v[0] + double(f1v[1]) * f1v[1] + double(f1v[2]) * f1v[2];
  const double g01 = double(f0[0]) * f1v[0] + double(f0[1]) * f1v[1] + double(f0[2]) * f1v[2];
  const double det = g00 * g11 - g01 * g01;
  // det / (g00 * g11) is the squared sine of the angle between the colours, so those within about
  // 0.001 radian count as one. Dividing by so small a det would blow up the weights; the negation
  // catches NaN too.
  single_ = !(det > 1e-6 * g00 * g11);
  if (single_) {
    std::memcpy(colours[1], colours[0], 3);
    std::memcpy(fraction[1], fraction[0], sizeof fraction[0]);
    return;
  }
  // Each row gives 1 against its own colour and 0 against the other. Fractions (1, 0, 0) and (1,
  // 1, 0) give rows (1, -1, 0) and (0, 1, 0), so split turns e = (3, 1, 0) into a = 2, b = 1.
  // Using the fractions of the rounded bytes lets the weights allow for that rounding.
  for (int c = 0; c < 3; ++c) {
    solve_[0][c] = static_cast<float>((g11 * f0[c] - g01 * f1v[c]) / det);
    solve_[1][c] = static_cast<float>((g00 * f1v[c] - g01 * f0[c]) / det);
  }
}

// Returns 0, or 1 after a message, in which case *out is untouched.
int loadEnvironmentLight(const char* program, const char* path, float exposure, EnvironmentLight* out) {
  // O_NONBLOCK keeps the open from waiting on a FIFO; the fstat below then refuses anything but a
  // regular file, testing the descriptor actually opened.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    Error("%s: --sky-image: cannot open '%s': %s\n", program, path, std::strerror(errno));
    return 1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    Error("%s: --sky-image: '%s' is not a regular file\n", program, path);
    close(fd);
    return 1;
  }
  // Once this succeeds the stream owns fd, and fclose alone closes it.
  FILE* f = fdopen(fd, "rb");
  if (f == nullptr) {
    Error("%s: --sky-image: cannot read '%s'\n", program, path);
    close(fd);
    return 1;
  }
  int w = 0, h = 0, channels = 0;
  int status = 0;
  // Only the header is read here, so the size limits apply before the decoder allocates the
  // pixels.
  if (!stbi_info_from_file(f, &w, &h, &channels)) {
    Error("%s: --sky-image: '%s' is no image format known here (HDR, PNG, JPEG, TGA, BMP, PSD, GIF, PIC, PNM)\n",
          program, path);
    status = 1;
  } else if (w <= 0 || h <= 0 || w > kMaxSkyImageSide || h > kMaxSkyImageSide ||
             uint64_t(w) * uint64_t(h) > kMaxSkyImagePixels) {
    Error("%s: --sky-image: '%s' is %d x %d pixels; a sky image may have at most %llu (%d a side)\n", program, path, w,
          h, static_cast<unsigned long long>(kMaxSkyImagePixels), kMaxSkyImageSide);
    status = 1;
  } else {
    // The decoder overwrites w and h; these copies let the decoded size be checked against the one
    // that passed the limits.
    const int infoW = w, infoH = h;
    // Exposure counts in stops: 1 doubles the light, -1 halves it.
    const float scale = std::exp2(exposure);
    const bool hdr = stbi_is_hdr_from_file(f) != 0;
    void* px = hdr ? static_cast<void*>(stbi_loadf_from_file(f, &w, &h, &channels, 3))
                   : static_cast<void*>(stbi_load_from_file(f, &w, &h, &channels, 3));
    if (px == nullptr) {
      Error("%s: --sky-image: cannot decode '%s': %s\n", program, path, stbi_failure_reason());
      status = 1;
    } else if (w != infoW || h != infoH) {
      Error("%s: --sky-image: '%s' decodes to another size than its header gives\n", program, path);
      status = 1;
    } else {
      // Straight from the decoder's pixels: no second copy of a large image.
      if (hdr) {
        const float* f32 = static_cast<const float*>(px);
        prefilterWith([f32, scale](size_t i) { return f32[i] * scale; }, w, h, out);
      } else {
        const stbi_uc* u8 = static_cast<const stbi_uc*>(px);
        // Bytes scale linearly: at exposure 1, a byte of 51 gives 0.4.
        prefilterWith([u8, scale](size_t i) { return static_cast<float>(u8[i]) * (scale / 255.0f); }, w, h, out);
      }
    }
    // px is null after a failed decode, which this accepts as free does.
    stbi_image_free(px);
  }
  std::fclose(f);
  return status;
}
