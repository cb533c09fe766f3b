#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "display/di_draw.h"
#include "display/display.h"
#include "display/vesa.h"
#include "platform/video_bios.h"
#include "platform/video_lowmem.h"
#include "platform/video_screen.h"
#include "tests/runtime/test_support.h"

// Every test gets its own screen file, settings file and message log, and
// the adapter and the display's program-wide state as at program start.
class DisplayTest : public testing::Test {
 protected:
  void SetUp() override {
    screenPath_ = messages_.dir().file("screen");
    setenv("TAVELLE_SCREEN", screenPath_.c_str(), 1);
    unsetenv("WINDOW_REND");
    unsetenv("PRMSPATH");
    resetAdapter();
  }
  void TearDown() override {
    resetAdapter();
    unsetenv("TAVELLE_SCREEN");
    unsetenv("WINDOW_REND");
    unsetenv("PRMSPATH");
  }
  static void resetAdapter() {
    resetVideoHook();
    setVideoVector(nullptr);
    setVideoAdapterConfig(nullptr);
    closeVideoScreen();
  }
  void useAdapter(const VideoAdapterConfig& config) { setVideoAdapterConfig(&config); }

  // A display in colour mode with the given filter type (and dithering).
  Display* openColourDisplay(int16_t filterType, bool dither = false) {
    Display* d = newDisplay();
    if (d == nullptr) return nullptr;
    if (dither) d->mths.setMode(d, DM_DITHER, 1);
    d->mths.setMode(d, DM_DISPMODE, DM_COLOR);
    d->mths.setMode(d, DM_FILTER, filterType);
    return d;
  }

  // The raw byte at a screen column and row (from the top) of the current mode.
  uint8_t rawAt(int32_t col, int32_t row) {
    VideoScreen* s = openVideoScreen(true);
    uint16_t w = 0, h = 0;
    videoModeSize(screenMode(s), &w, &h);
    return s->memory[static_cast<size_t>(row) * w + col];
  }

  std::string messages() const { return messages_.text(); }
  const std::string& screenPath() const { return screenPath_; }
  const TempDir& dir() const { return messages_.dir(); }

  CapturedMessages messages_;
  std::string screenPath_;
};
