/*
 * Lays rendered pixels over a background and encodes them as a PNG. Both steps take associated
 * colour, and the writer converts its own vector to straight colour, so compositing has to come
 * first.
 */
#include "tools/common/picture_write.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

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
      // Adding 127 rounds to the nearest. A channel of 100 with alpha 128 over an opaque 200
      // leaves rest 127: (200 * 127 + 127) / 255 = 100, giving 200.
      const unsigned v = p[c] + (bg[c] * rest + 127) / 255;
      p[c] = static_cast<uint8_t>(v > 255 ? 255 : v);
    }
  }
}

int writeRenderPng(const char* program, int fd, const char* outName, int width, int height,
                   std::vector<uint8_t> rgba) {
  toStraightAlpha(rgba.data(), rgba.size() / 4);
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(width);
  png.height = static_cast<png_uint_32>(height);
  png.format = PNG_FORMAT_RGBA;
  // The stream gets a descriptor of its own; the caller's stays open for
  // the sync and rename that make the file final.
  const int own = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  FILE* out = own >= 0 ? fdopen(own, "wb") : nullptr;
  if (out == nullptr) {
    Error("%s: cannot write '%s': %s\n", program, outName, std::strerror(errno));
    // A failed fdopen does not take over the descriptor, so it is closed here.
    if (own >= 0) close(own);
    return 1;
  }
  // Cleared so that an older error is not reported as this one; if it stays 0, libpng's message is
  // printed instead.
  errno = 0;
  const bool encoded = png_image_write_to_stdio(&png, out, 0, rgba.data(), 0, nullptr) != 0;
  int err = errno;
  const bool flushed = std::fflush(out) == 0 && !std::ferror(out);
  // The first error is kept, as later calls may follow from it or overwrite errno.
  if (!flushed && err == 0) err = errno;
  const bool closed = std::fclose(out) == 0;
  if (!closed && err == 0) err = errno;
  if (!encoded || !flushed || !closed) {
    if (err != 0)
      Error("%s: cannot write '%s': %s\n", program, outName, std::strerror(err));
    else
      Error("%s: cannot write '%s': %s\n", program, outName, png.message);
    png_image_free(&png);
    return 1;
  }
  return 0;
}
