#include "tools/screenview/screen_png.h"

#include <png.h>

#include <csetjmp>
#include <vector>

#include "runtime/error.h"

namespace {
void pngError(png_structp png, png_const_charp message) {
  Error("screenview: %s\n", message);
  png_longjmp(png, 1);
}
void pngWarning(png_structp, png_const_charp) {}

// Kept apart from writeScreenPng so that no object with a destructor lives
// across the setjmp.
bool writeRows(png_structp png, png_infop info, FILE* out, uint32_t width, uint32_t height,
               png_bytep* rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, out);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  return true;
}
}  // namespace

int writeScreenPng(const VideoScreen* screen, FILE* out, const char* name) {
  uint16_t width = 0, height = 0;
  if (!videoModeSize(screenMode(screen), &width, &height)) {
    Error("screenview: the screen is in mode 0x%04x, which has no picture\n", screenMode(screen));
    return 1;
  }
  // Every mode lays its rows out at its own width from the start of memory.
  std::vector<png_byte> rgb(size_t{width} * height * 3);
  std::vector<png_bytep> rows(height);
  for (uint32_t y = 0; y < height; ++y) {
    png_bytep row = rgb.data() + size_t{y} * width * 3;
    rows[y] = row;
    const uint8_t* raw = screen->memory + size_t{y} * width;
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* entry = screen->dac + 3 * raw[x];
      for (int c = 0; c < 3; ++c) row[3 * x + c] = dacToByte(entry[c]);
    }
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  bool ok = info != nullptr && writeRows(png, info, out, width, height, rows.data());
  png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
  if (ok && (std::fflush(out) != 0 || std::ferror(out))) ok = false;
  if (!ok) {
    Error("screenview: Error writing '%s'\n", name);
    return 1;
  }
  return 0;
}
