/*
 * Expands video memory and palette into a buffer of three bytes per pixel and hands it to the PNG
 * writer, after refusing a mode that has no frame size.
 */
#include "tools/screenview/screen_png.h"

#include <vector>

#include "runtime/error.h"
#include "tools/common/rgb_png.h"

int writeScreenPng(const VideoScreen* screen, FILE* out, const char* name) {
  uint16_t width = 0, height = 0;
  if (!screenFrameSize(screen, &width, &height)) {
    Error("screenview: the screen is in mode 0x%04x, which has no picture\n", screenMode(screen));
    return 1;
  }
  std::vector<uint8_t> rgb(size_t{width} * height * 3);
  convertScreenFrame(screen->memory, screen->dac, width, height, rgb.data());
  return writeRgbPng(out, width, height, rgb.data(), "screenview", name);
}
