#pragma once
// Byte fixtures and small helpers for the image tests.
#include <cstdint>
#include <string>
#include <vector>

#include "image/image.h"
#include "image/kex_image.h"
#include "runtime/object.h"
#include "tests/runtime/test_support.h"

using Bytes = std::vector<uint8_t>;

// Stores numbers little-endian, or in the other byte order for a swapped file.
struct ByteWriter {
  Bytes& out;
  bool swapped = false;
  void put16(size_t at, uint16_t v) const {
    out[at + (swapped ? 1 : 0)] = static_cast<uint8_t>(v);
    out[at + (swapped ? 0 : 1)] = static_cast<uint8_t>(v >> 8);
  }
  void put32(size_t at, uint32_t v) const {
    for (size_t i = 0; i < 4; ++i) out[at + (swapped ? 3 - i : i)] = static_cast<uint8_t>(v >> (8 * i));
  }
  void putText(size_t at, const std::string& text) const {
    for (size_t i = 0; i < text.size(); ++i) out[at + i] = static_cast<uint8_t>(text[i]);
  }
};

// A 1024-byte native header made by hand, field by field at its offset.
inline Bytes headerBytes(int16_t format, int16_t width, int16_t height, bool swapped = false) {
  Bytes h(1024, 0);
  ByteWriter w{h, swapped};
  w.put32(0x000, 0xE880);
  w.put16(0x004, 2);
  w.put16(0x0A0, static_cast<uint16_t>(height));
  w.put16(0x0A2, static_cast<uint16_t>(width));
  w.put16(0x0A8, static_cast<uint16_t>(format));
  return h;
}

inline void append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

inline void writeBytes(const std::string& path, const Bytes& bytes) {
  writeFile(path, std::string(bytes.begin(), bytes.end()));
}
inline Bytes readBytes(const std::string& path) {
  std::string s = readFile(path);
  return Bytes(s.begin(), s.end());
}

inline Bytes rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { return {r, g, b, a}; }
inline const Bytes kRed = rgba(255, 0, 0, 255);
inline const Bytes kBlue = rgba(0, 0, 255, 255);

// A row of rgba8 pixels from a list of colours.
inline Bytes row(std::initializer_list<Bytes> pixels) {
  Bytes r;
  for (const Bytes& p : pixels) append(r, p);
  return r;
}

inline bool operator==(const SbRun& a, const SbRun& b) {
  return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a && a.count == b.count;
}
inline SbRun sb(const Bytes& colour, int16_t count) {
  return SbRun{colour[0], colour[1], colour[2], colour[3], count};
}

// A native image, opened for reading or created for writing; null on failure.
inline Ref<Image> openedImage(const std::string& path) {
  Ref<Image> image(newImage(IMAGE_KIND_KEX));
  if (image->mth->openImage(image.get(), path.c_str(), 0) != 0) return Ref<Image>();
  return image;
}
inline Ref<Image> createdImage(const std::string& path, int32_t format, int32_t xres, int32_t yres) {
  Ref<Image> image(newImage(IMAGE_KIND_KEX));
  image->xres = xres;
  image->yres = yres;
  if (image->mth->creatImage(image.get(), path.c_str(), 0, format) != 0) return Ref<Image>();
  return image;
}
