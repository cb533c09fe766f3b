#pragma once
// Reads a PNG file as 8-bit RGB, top row first, the way the tests check what
// a tool wrote.
#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

inline bool readRgbPng(const std::string& path, uint32_t* width, uint32_t* height, std::vector<uint8_t>* rgb) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  *width = image.width;
  *height = image.height;
  rgb->resize(PNG_IMAGE_SIZE(image));
  return png_image_finish_read(&image, nullptr, rgb->data(), 0, nullptr) != 0;
}
