#pragma once
// Float RGBA pictures for measuring, and native image files in and out.
#include <cstddef>
#include <cstdint>
#include <vector>

// Associated-alpha RGBA in 0-255 units, top row first, as in the image file.
struct Picture {
  int32_t width = 0, height = 0;
  std::vector<float> rgba;  // 4 per pixel
  float* at(int32_t x, int32_t row) { return &rgba[(static_cast<size_t>(row) * width + x) * 4]; }
  const float* at(int32_t x, int32_t row) const { return &rgba[(static_cast<size_t>(row) * width + x) * 4]; }
};
Picture newPicture(int32_t width, int32_t height);

// 0 on success, 1 with a message.
int readNativePicture(const char* name, Picture* out);
// Rounds each value to the nearest byte.
int writeNativePicture(const char* name, const Picture& picture, const char* title);

// The picture in whole output levels: each value rounded to nearest and
// kept inside 0..255, as an output byte holds it.
Picture inWholeLevels(const Picture& picture);

// Mean absolute difference over R, G and B (0-255 units) of the pixels
// whose mask entry is non-zero, or of all pixels with an empty mask. The
// count of pixels measured goes to *count when it is not null.
double meanError(const Picture& a, const Picture& b, const std::vector<uint8_t>& mask, size_t* count = nullptr);
