/*
 * Moves float pictures to and from native image files and compares them. A Picture uses the same
 * 0-255 units as the file's bytes, so reading only widens each value, while writing rounds and
 * clamps it. Both directions go through the image object's method table, one row at a time.
 */
#include "bench/quality/picture.h"

#include <cmath>

#include "image/image.h"
#include "image/kex_image.h"
#include "runtime/error.h"

Picture newPicture(int32_t width, int32_t height) {
  Picture p;
  p.width = width;
  p.height = height;
  // Widening the width first keeps the product out of 32-bit arithmetic.
  p.rgba.assign(static_cast<size_t>(width) * height * 4, 0.0f);
  return p;
}

int readNativePicture(const char* name, Picture* out) {
  Image* image = newImage(IMAGE_KIND_KEX);
  takeRef(image);
  int failed = image->mth->openImage(image, name, 0) != 0 || image->mth->prepReadImage(image, 0) != 0;
  if (!failed) {
    *out = newPicture(image->xres, image->yres);
    std::vector<uint8_t> row(static_cast<size_t>(image->xres) * 4);
    for (int32_t y = 0; y < image->yres && !failed; ++y) {
      // Anything but a full row is a failure; the rows read so far stay in out and the rest remain
      // zero.
      if (image->mth->fstrm2rgba8(image, image->xres, row.data()) != image->xres) {
        Error("readNativePicture: '%s' ends in row %d\n", name, y);
        failed = 1;
        break;
      }
      for (size_t i = 0; i < row.size(); ++i) out->rgba[static_cast<size_t>(y) * row.size() + i] = row[i];
    }
  }
  releaseRef(image);
  return failed;
}

int writeNativePicture(const char* name, const Picture& picture, const char* title) {
  Image* image = newImage(IMAGE_KIND_KEX);
  takeRef(image);
  titleImage(image, "refrender", "1", title);
  image->xres = picture.width;
  image->yres = picture.height;
  int failed = image->mth->creatImage(image, name, 0, IMG_RGBA8RUN) != 0 || image->mth->prepWriteImage(image, 0) != 0;
  std::vector<uint8_t> row(static_cast<size_t>(picture.width) * 4);
  for (int32_t y = 0; y < picture.height && !failed; ++y) {
    for (size_t i = 0; i < row.size(); ++i) {
      const float v = std::lround(picture.rgba[static_cast<size_t>(y) * row.size() + i]);
      // The clamp must come before the cast to a byte: 300 gives 255 and -3 gives 0.
      row[i] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
    failed = image->mth->rgba82fstrm(image, picture.width, row.data()) != 0;
  }
  // The file is finished only when the rows went out without failure; the reference is released
  // either way.
  if (!failed) failed = KEXfinishImage(image) != 0;
  releaseRef(image);
  return failed;
}

Picture inWholeLevels(const Picture& picture) {
  Picture out = picture;
  for (float& v : out.rgba) {
    const float r = std::lround(v);
    v = r < 0 ? 0 : r > 255 ? 255 : r;
  }
  return out;
}

double meanError(const Picture& a, const Picture& b, const std::vector<uint8_t>& mask, size_t* count) {
  double sum = 0;
  size_t n = 0;
  const size_t pixels = static_cast<size_t>(a.width) * a.height;
  if (b.width != a.width || b.height != a.height) {
    Error("meanError: pictures of %d x %d and %d x %d\n", a.width, a.height, b.width, b.height);
    if (count != nullptr) *count = 0;
    // No real mean is negative, so a size mismatch can be told from a perfect match.
    return -1;
  }
  for (size_t p = 0; p < pixels; ++p) {
    if (!mask.empty() && mask[p] == 0) continue;
    for (int c = 0; c < 3; ++c) sum += std::fabs(double{a.rgba[p * 4 + c]} - b.rgba[p * 4 + c]);
    ++n;
  }
  if (count != nullptr) *count = n;
  // Over two pixels, a single channel off by 3 gives 3 / 6 = 0.5. A mask that selects nothing
  // gives 0 instead of dividing by zero.
  return n == 0 ? 0.0 : sum / (3.0 * n);
}
