#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "image/image.h"
#include "image/kex_image.h"
#include "platform/video_screen.h"
#include "runtime/object.h"
#include "tests/runtime/test_support.h"
#include "tests/support/run_program.h"

// A capture read back through the image library.
struct Capture {
  bool ok = false;
  int32_t width = 0, height = 0, xoff = -1, yoff = -1;
  std::string title, date, format;
  std::vector<uint8_t> rgba;  // top row first
  const uint8_t* at(int32_t col, int32_t row) const {
    return &rgba[(static_cast<size_t>(row) * width + col) * 4];
  }
};

inline Capture readCapture(const std::string& path) {
  Capture c;
  Image* image = newImage(IMAGE_KIND_KEX);
  if (image == nullptr) return c;
  Ref<Image> hold(image);
  if (image->mth->openImage(image, path.c_str(), 0) != 0 || image->mth->prepReadImage(image, 0) != 0)
    return c;
  c.width = image->xres;
  c.height = image->yres;
  c.xoff = image->xoff;
  c.yoff = image->yoff;
  c.title = image->title;
  c.date = image->date;
  c.format = putAscFormat(image->format);
  c.rgba.resize(static_cast<size_t>(c.width) * c.height * 4);
  for (int32_t y = 0; y < c.height; ++y)
    if (image->mth->fstrm2rgba8(image, c.width, &c.rgba[static_cast<size_t>(y) * c.width * 4]) !=
        c.width)
      return c;
  c.ok = true;
  return c;
}

// Every test has its own screen file, output directory and message channel.
class SnapwinTest : public testing::Test {
 protected:
  void SetUp() override {
    screenPath_ = dir_.file("screen");
    setenv("TAVELLE_SCREEN", screenPath_.c_str(), 1);
    closeVideoScreen();
  }
  void TearDown() override {
    closeVideoScreen();
    unsetenv("TAVELLE_SCREEN");
  }

  VideoScreen* screen() {
    VideoScreen* s = openVideoScreen(true);
    EXPECT_NE(s, nullptr);
    return s;
  }
  void screenSize(int32_t* width, int32_t* height) {
    uint16_t w = 0, h = 0;
    videoModeSize(screenMode(screen()), &w, &h);
    *width = w;
    *height = h;
  }
  uint8_t rawAt(int32_t col, int32_t rowFromTop) {
    int32_t w = 0, h = 0;
    screenSize(&w, &h);
    return screen()->memory[static_cast<size_t>(rowFromTop) * w + col];
  }

  // A pattern in which neighbouring pixels, rows and palette entries differ,
  // with a palette that uses every 6-bit DAC value.
  void paintPattern(uint16_t mode = 0x101) {
    VideoScreen* s = screen();
    setScreenMode(s, mode);
    int32_t w = 0, h = 0;
    screenSize(&w, &h);
    for (int32_t row = 0; row < h; ++row)
      for (int32_t col = 0; col < w; ++col)
        s->memory[static_cast<size_t>(row) * w + col] = static_cast<uint8_t>(col * 7 + row * 13);
    for (int i = 0; i < 256; ++i) {
      s->dac[3 * i] = static_cast<uint8_t>(i & 63);
      s->dac[3 * i + 1] = static_cast<uint8_t>((i * 5 + 17) & 63);
      s->dac[3 * i + 2] = static_cast<uint8_t>(63 - (i >> 2));
    }
  }

  // The colour snapwin must write for a window pixel: the palette entry of
  // the raw byte with its 6-bit components times 4, black off the screen.
  // Window row y counts up from the window's bottom edge.
  void expectedPixel(int32_t winX, int32_t winY, int32_t x, int32_t y, uint8_t alpha, uint8_t out[4]) {
    int32_t w = 0, h = 0;
    screenSize(&w, &h);
    int32_t col = winX + x, up = winY + y;
    out[0] = out[1] = out[2] = 0;
    out[3] = alpha;
    if (col < 0 || col >= w || up < 0 || up >= h) return;
    const uint8_t* dac = screen()->dac + 3 * rawAt(col, h - 1 - up);
    for (int k = 0; k < 3; ++k) out[k] = static_cast<uint8_t>(dac[k] * 4);
  }

  // Compares every pixel of a capture of the window at (winX, winY); reports
  // the first difference only.
  void expectMatchesScreen(const Capture& c, int32_t winX, int32_t winY, uint8_t alpha) {
    ASSERT_TRUE(c.ok);
    for (int32_t row = 0; row < c.height; ++row)
      for (int32_t col = 0; col < c.width; ++col) {
        uint8_t want[4];
        expectedPixel(winX, winY, col, c.height - 1 - row, alpha, want);
        const uint8_t* got = c.at(col, row);
        if (got[0] != want[0] || got[1] != want[1] || got[2] != want[2] || got[3] != want[3]) {
          ADD_FAILURE() << "pixel (" << col << ", " << row << " from the top): got " << int{got[0]}
                        << " " << int{got[1]} << " " << int{got[2]} << " " << int{got[3]}
                        << ", want " << int{want[0]} << " " << int{want[1]} << " " << int{want[2]}
                        << " " << int{want[3]};
          return;
        }
      }
  }

  RunOptions options() const {
    RunOptions o;
    o.env = {{"TAVELLE_SCREEN", screenPath_}};
    o.unset = {"ERROR", "STAMP", "WINDOW_REND", "BLOCKMGR"};
    o.workDir = dir_.path();
    return o;
  }
  // The screen file is shared: what this process wrote, the program sees.
  ProgramRun snapwin(const std::vector<std::string>& args, RunOptions o) {
    closeVideoScreen();
    return runProgram(SNAPWIN_PATH, args, o);
  }
  ProgramRun snapwin(const std::vector<std::string>& args) { return snapwin(args, options()); }

  std::string file(const std::string& name) const { return dir_.file(name); }
  bool exists(const std::string& name) const { return access(file(name).c_str(), F_OK) == 0; }

  TempDir dir_;
  std::string screenPath_;
};

inline constexpr const char* kUsageText =
    "Usage:   snapwin [options] outImgFile\n"
    "options: [-a alpha] [-r xRes yRes] [-o xOff yOff] [-T title] \n";
