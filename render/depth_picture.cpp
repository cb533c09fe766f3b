#include "render/depth_picture.h"

#include <fcntl.h>
#include <png.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>
#include <thread>

#include "runtime/error.h"

namespace {

struct RasterPoint {
  double x, y, depth;  // pixels from the picture's top left; the depth value
};

// A triangle as affine functions of the pixel position: the shares of two
// corners (the third's is what they leave) and the depth value.
struct PlaneTri {
  double ax, ay, a0, bx, by, b0, dx, dy, d0;
  int x0, x1, y0, y1;  // the pixel centres of its box, inclusive
};

bool planeOf(const RasterPoint& a, const RasterPoint& b, const RasterPoint& c, int width, int height, PlaneTri* t) {
  const double area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
  if (area == 0 || !std::isfinite(area)) return false;
  // Share of a: ((b.x - x)(c.y - y) - (c.x - x)(b.y - y)) / area, and of b likewise.
  t->ax = (b.y - c.y) / area, t->ay = (c.x - b.x) / area, t->a0 = (b.x * c.y - c.x * b.y) / area;
  t->bx = (c.y - a.y) / area, t->by = (a.x - c.x) / area, t->b0 = (c.x * a.y - a.x * c.y) / area;
  t->dx = t->ax * (a.depth - c.depth) + t->bx * (b.depth - c.depth);
  t->dy = t->ay * (a.depth - c.depth) + t->by * (b.depth - c.depth);
  t->d0 = c.depth + t->a0 * (a.depth - c.depth) + t->b0 * (b.depth - c.depth);
  t->x0 = std::max(0, static_cast<int>(std::floor(std::min({a.x, b.x, c.x}) - 0.5)));
  t->x1 = std::min(width - 1, static_cast<int>(std::ceil(std::max({a.x, b.x, c.x}) - 0.5)));
  t->y0 = std::max(0, static_cast<int>(std::floor(std::min({a.y, b.y, c.y}) - 0.5)));
  t->y1 = std::min(height - 1, static_cast<int>(std::ceil(std::max({a.y, b.y, c.y}) - 0.5)));
  return t->x0 <= t->x1 && t->y0 <= t->y1;
}

constexpr double kEps = 1e-12;

// Narrows [*lo, *hi] of a row to where a share that is at0 at pixel *lo's
// centre and grows by slope a pixel is at least -eps, a pixel wider each
// way than worked out so that rounding drops nothing; the test per pixel
// decides.
void narrow(double slope, double at0, int* lo, int* hi) {
  if (slope == 0) return;
  const double cross = (-kEps - at0) / slope;  // pixels from *lo where the share is -eps
  if (!(std::fabs(cross) < 1e9)) return;
  const int base = *lo;
  if (slope > 0)
    *lo = std::max(*lo, base + static_cast<int>(std::ceil(cross)) - 1);
  else
    *hi = std::min(*hi, base + static_cast<int>(std::floor(cross)) + 1);
}

// Enters triangle t in rows y0 to y1 of the buffer of depth values,
// keeping the nearest at each pixel centre it covers.
void enterRows(const PlaneTri& t, int width, int y0, int y1, float* best) {
  const int from = std::max(t.y0, y0), to = std::min(t.y1, y1);
  for (int py = from; py <= to; ++py) {
    const double y = py + 0.5;
    const double left = t.x0 + 0.5;
    const double a0 = t.ax * left + t.ay * y + t.a0, b0 = t.bx * left + t.by * y + t.b0;
    int lo = t.x0, hi = t.x1;
    narrow(t.ax, a0, &lo, &hi);
    narrow(t.bx, b0, &lo, &hi);
    narrow(-t.ax - t.bx, 1 - a0 - b0, &lo, &hi);
    lo = std::max(lo, t.x0), hi = std::min(hi, t.x1);
    const double x = lo + 0.5;
    double wa = t.ax * x + t.ay * y + t.a0, wb = t.bx * x + t.by * y + t.b0;
    double depth = t.dx * x + t.dy * y + t.d0;
    float* row = best + static_cast<size_t>(py) * width;
    for (int px = lo; px <= hi; ++px) {
      if (wa >= -kEps && wb >= -kEps && 1 - wa - wb >= -kEps) row[px] = std::min(row[px], static_cast<float>(depth));
      wa += t.ax, wb += t.bx, depth += t.dx;
    }
  }
}

}  // namespace

void depthOfScene(const Scene& scene, const std::vector<ModelMaterial>& materials, const View& view,
                  const Projection& proj, int threads, DepthPicture* out) {
  const int w = view.width, h = view.height;
  out->width = w;
  out->height = h;
  out->nearZ = view.nearZ;
  out->farZ = view.farZ;
  // The depth values are affine across the screen under either projection
  // (1 / z in perspective, z orthographically): interpolated, then undone.
  constexpr float kNone = std::numeric_limits<float>::infinity();
  std::vector<float> best(static_cast<size_t>(w) * h, kNone);
  auto pointAt = [&](int vertex) {
    const float* row = &scene.values[static_cast<size_t>(vertex) * kSceneVals];
    // Device y = +1 is the top of the picture.
    return RasterPoint{(row[slot::x] + 1.0) * w / 2, (1.0 - row[slot::y]) * h / 2, row[slot::depth]};
  };
  std::vector<PlaneTri> tris;
  tris.reserve(scene.polys.size());
  for (const ScenePoly& p : scene.polys) {
    if (p.material >= 0 && static_cast<size_t>(p.material) < materials.size() &&
        materials[static_cast<size_t>(p.material)].colour[3] == 0)
      continue;
    const RasterPoint first = pointAt(p.first);
    PlaneTri t;
    for (int k = 1; k + 1 < p.count; ++k)
      if (planeOf(first, pointAt(p.first + k), pointAt(p.first + k + 1), w, h, &t)) tris.push_back(t);
  }
  // Strips of rows on threads of their own; each pixel is one strip's.
  const int strips = std::clamp(threads, 1, std::max(1, h / 16));
  auto strip = [&](int i) {
    const int y0 = static_cast<int>(static_cast<int64_t>(h) * i / strips);
    const int y1 = static_cast<int>(static_cast<int64_t>(h) * (i + 1) / strips) - 1;
    for (const PlaneTri& t : tris) enterRows(t, w, y0, y1, best.data());
  };
  std::vector<std::thread> workers;
  for (int i = 1; i < strips; ++i) {
    try {
      workers.emplace_back(strip, i);
    } catch (const std::system_error&) {
      strip(i);  // a thread that cannot start: this one does its rows
    }
  }
  strip(0);
  for (std::thread& t : workers) t.join();
  out->z.resize(best.size());
  for (size_t i = 0; i < best.size(); ++i) out->z[i] = best[i] == kNone ? 0.0f : eyeDepthOf(proj, best[i]);
}

unsigned depthLevel(const DepthPicture& d, float z) {
  if (!(z > 0)) return 0;
  const double t = (double(z) - d.nearZ) / (double(d.farZ) - d.nearZ);
  return static_cast<unsigned>(std::lround(1 + 65534 * std::clamp(t, 0.0, 1.0)));
}

bool depthIsPfm(const char* name) {
  const size_t n = std::strlen(name);
  return n >= 4 && strcasecmp(name + n - 4, ".pfm") == 0;
}

namespace {

struct PngJump {
  jmp_buf jump;
};

void pngFailed(png_structp png, png_const_charp) { std::longjmp(static_cast<PngJump*>(png_get_error_ptr(png))->jump, 1); }
void pngWarned(png_structp, png_const_charp) {}

bool encodePng(FILE* out, const DepthPicture& d, const std::vector<png_byte>& rows) {
  PngJump jump;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &jump, pngFailed, pngWarned);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(jump.jump) != 0) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, out);
  png_set_IHDR(png, info, static_cast<png_uint_32>(d.width), static_cast<png_uint_32>(d.height), 16,
               PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  char nearText[32], farText[32];
  std::snprintf(nearText, sizeof nearText, "%.9g", static_cast<double>(d.nearZ));
  std::snprintf(farText, sizeof farText, "%.9g", static_cast<double>(d.farZ));
  char k0[] = "depth near", k1[] = "depth far", k2[] = "depth";
  char meaning[] = "eye depth z along the view direction; 0: no surface; else 1 + 65534 (z - near) / (far - near)";
  png_text text[3]{};
  text[0].compression = text[1].compression = text[2].compression = PNG_TEXT_COMPRESSION_NONE;
  text[0].key = k0, text[0].text = nearText;
  text[1].key = k1, text[1].text = farText;
  text[2].key = k2, text[2].text = meaning;
  png_set_text(png, info, text, 3);
  png_write_info(png, info);
  for (int y = 0; y < d.height; ++y)
    png_write_row(png, &rows[static_cast<size_t>(y) * d.width * 2]);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

int writeDepthPicture(const char* program, int fd, const char* shown, const DepthPicture& d, bool pfm) {
  const int own = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  FILE* out = own >= 0 ? fdopen(own, "wb") : nullptr;
  if (out == nullptr) {
    Error("%s: cannot write '%s': %s\n", program, shown, std::strerror(errno));
    if (own >= 0) close(own);
    return 1;
  }
  errno = 0;
  bool encoded;
  if (pfm) {
    // One channel of little-endian floats (a negative scale), bottom row first.
    const std::string header = "Pf\n" + std::to_string(d.width) + " " + std::to_string(d.height) + "\n-1.0\n";
    encoded = std::fwrite(header.data(), 1, header.size(), out) == header.size();
    std::vector<uint8_t> row(static_cast<size_t>(d.width) * 4);
    for (int y = d.height - 1; y >= 0 && encoded; --y) {
      for (int x = 0; x < d.width; ++x) {
        uint32_t bits;
        std::memcpy(&bits, &d.z[static_cast<size_t>(y) * d.width + x], 4);
        for (int b = 0; b < 4; ++b) row[static_cast<size_t>(x) * 4 + b] = static_cast<uint8_t>(bits >> (8 * b));
      }
      encoded = std::fwrite(row.data(), 1, row.size(), out) == row.size();
    }
  } else {
    std::vector<png_byte> rows(d.z.size() * 2);
    for (size_t i = 0; i < d.z.size(); ++i) {
      const unsigned v = depthLevel(d, d.z[i]);
      rows[2 * i] = static_cast<png_byte>(v >> 8);  // PNG samples are big-endian
      rows[2 * i + 1] = static_cast<png_byte>(v & 0xff);
    }
    encoded = encodePng(out, d, rows);
  }
  int err = encoded ? 0 : errno;
  const bool flushed = std::fflush(out) == 0 && !std::ferror(out);
  if (!flushed && err == 0) err = errno;
  const bool closed = std::fclose(out) == 0;
  if (!closed && err == 0) err = errno;
  if (encoded && flushed && closed) return 0;
  Error("%s: cannot write '%s': %s\n", program, shown, err != 0 ? std::strerror(err) : "encoding failed");
  return 1;
}
