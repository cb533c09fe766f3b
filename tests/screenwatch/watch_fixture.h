#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/video_screen.h"
#include "tests/runtime/test_support.h"

// Every test gets its own screen file, holding a small hand-made picture in
// mode 0x13 (320 x 200): four colours at known places, the rest colour 0.
class WatchTest : public testing::Test {
 protected:
  static constexpr uint16_t kWidth = 320, kHeight = 200;

  void SetUp() override {
    screenPath_ = messages_.dir().file("screen");
    setenv("TAVELLE_SCREEN", screenPath_.c_str(), 1);
    closeVideoScreen();
  }
  void TearDown() override {
    closeVideoScreen();
    unsetenv("TAVELLE_SCREEN");
  }

  VideoScreen* drawPattern() {
    VideoScreen* s = openVideoScreen(true);
    if (s == nullptr) return nullptr;
    setScreenMode(s, 0x13);
    std::memset(s->memory, 0, kVideoMemoryBytes);
    setDac(s, 0, 10, 20, 30);
    setDac(s, 1, 63, 0, 32);
    setDac(s, 2, 0, 63, 0);
    setDac(s, 200, 1, 62, 31);
    setDac(s, 255, 0xFF, 0x40, 0x3F);  // bits above the DAC's six are not shown
    s->memory[0] = 1;                               // top left
    s->memory[kWidth - 1] = 200;                    // top right
    s->memory[kWidth] = 2;                          // second row, left
    s->memory[size_t{kWidth} * kHeight - 1] = 255;  // bottom right
    s->memory[size_t{kWidth} * kHeight] = 1;        // past the picture: not shown
    return s;
  }
  static void setDac(VideoScreen* s, int index, uint8_t r, uint8_t g, uint8_t b) {
    s->dac[3 * index] = r;
    s->dac[3 * index + 1] = g;
    s->dac[3 * index + 2] = b;
  }

  const std::string& screenPath() const { return screenPath_; }
  const TempDir& dir() const { return messages_.dir(); }

 private:
  CapturedMessages messages_;
  std::string screenPath_;
};

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

// The pattern's pixels as a monitor shows them, worked out by hand:
// v * 255 / 63 rounded to nearest.
struct PatternPixel {
  uint16_t x, y;
  Rgb rgb;
};
inline constexpr PatternPixel kPatternPixels[] = {
    {0, 0, {255, 0, 130}},  {319, 0, {4, 251, 125}},  {0, 1, {0, 255, 0}},
    {319, 199, {255, 0, 255}}, {1, 0, {40, 81, 121}}, {160, 100, {40, 81, 121}},
};
