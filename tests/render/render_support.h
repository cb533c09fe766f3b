#pragma once
// What the tavelle-render tests share: running the programs in a scratch
// directory and looking at the pictures they write.
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "image/image.h"
#include "runtime/object.h"
#include "tests/runtime/test_support.h"
#include "tests/support/run_program.h"

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // top row first
  const uint8_t* at(int x, int y) const { return &rgba[(size_t(y) * width + x) * 4]; }
  bool empty() const { return rgba.empty(); }
};

inline Picture readPng(const std::string& path) {
  Picture p;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return p;
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> data(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, data.data(), 0, nullptr)) return p;
  p.width = int(image.width);
  p.height = int(image.height);
  p.rgba = std::move(data);
  return p;
}

// The pixels of a native image file, as stored.
inline Picture readNative(const std::string& path) {
  Picture p;
  Image* image = newImage(IMAGE_KIND_KEX);
  takeRef(image);
  if (image->mth->openImage(image, path.c_str(), 0) == 0 && image->mth->prepReadImage(image, 0) == 0) {
    p.width = image->xres;
    p.height = image->yres;
    p.rgba.resize(size_t(p.width) * p.height * 4);
    for (int y = 0; y < p.height; ++y)
      if (image->mth->fstrm2rgba8(image, p.width, &p.rgba[size_t(y) * p.width * 4]) != p.width) p.rgba.clear();
  }
  releaseRef(image);
  return p;
}

// Share of pixels with any coverage, and the box they lie in.
struct Coverage {
  double share = 0;
  int x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // inclusive
  int boxWidth() const { return x1 - x0 + 1; }
  int boxHeight() const { return y1 - y0 + 1; }
};
inline Coverage coverageOf(const Picture& p) {
  Coverage c;
  c.x0 = p.width;
  c.y0 = p.height;
  int n = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      if (p.at(x, y)[3] > 0) {
        ++n;
        c.x0 = std::min(c.x0, x), c.x1 = std::max(c.x1, x);
        c.y0 = std::min(c.y0, y), c.y1 = std::max(c.y1, y);
      }
  c.share = p.width * p.height > 0 ? double(n) / (p.width * p.height) : 0;
  return c;
}

// Opaque pixels whose strongest channel exceeds the weakest by more than
// `chroma`: colour a grey surface under white light cannot have.
inline int colourfulPixels(const Picture& p, int chroma) {
  int n = 0;
  for (size_t i = 0; i + 3 < p.rgba.size(); i += 4) {
    const uint8_t* q = &p.rgba[i];
    if (q[3] < 255) continue;
    n += std::max({q[0], q[1], q[2]}) - std::min({q[0], q[1], q[2]}) > chroma;
  }
  return n;
}

class RenderRun : public testing::Test {
 protected:
  ProgramRun run(const char* program, const std::vector<std::string>& args,
                 std::vector<std::pair<std::string, std::string>> env = {}) {
    RunOptions opts;
    env.push_back({"TAVELLE_SCREEN", dir_.file("screen")});
    opts.env = env;
    opts.unset = {"ERROR", "STAMP", "WINDOW_REND", "PRMSPATH", "STBLPATH"};
    opts.workDir = dir_.path();
    return runProgram(program, args, opts);
  }
  ProgramRun render(const std::vector<std::string>& args) { return run(RENDER_PATH, args); }
  static std::string model(const std::string& name) { return std::string(ASSIMP_MODELS) + "/" + name; }
  std::string file(const std::string& name) const { return dir_.file(name); }

  TempDir dir_;
};
