/*
 * Lays associated pixels over a background and writes them as a PNG in straight colour;
 * compositeOver, where used, has to run before writeRenderPng converts.
 */
#include "tools/render/picture_write.h"

#include <png.h>

#include "runtime/error.h"
#include "tools/common/straight_alpha.h"

void compositeOver(std::vector<uint8_t>* rgba, const uint8_t background[4]) {
  const unsigned ba = background[3];
  unsigned bg[4];
  for (int c = 0; c < 3; ++c) bg[c] = (background[c] * ba + 127) / 255;  // associated
  bg[3] = ba;
  for (size_t i = 0; i + 3 < rgba->size(); i += 4) {
    uint8_t* p = rgba->data() + i;
    const unsigned rest = 255u - p[3];
    for (int c = 0; c < 4; ++c) {
      // The + 127 rounds to nearest. A background of 200 under alpha 128 has rest 127 and adds
      // 25527 / 255 = 100; the cap catches sums above 255.
      const unsigned v = p[c] + (bg[c] * rest + 127) / 255;
      p[c] = static_cast<uint8_t>(v > 255 ? 255 : v);
    }
  }
}

int writeRenderPng(const char* path, int width, int height, std::vector<uint8_t> rgba) {
  // The conversion changes only this function's own copy.
  toStraightAlpha(rgba.data(), rgba.size() / 4);
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(width);
  png.height = static_cast<png_uint_32>(height);
  png.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&png, path, 0, rgba.data(), 0, nullptr)) {
    Error("tavelle-render: cannot write '%s': %s\n", path, png.message);
    png_image_free(&png);
    return 1;
  }
  return 0;
}
