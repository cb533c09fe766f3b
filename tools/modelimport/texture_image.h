#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/modelimport/model_load.h"

// A decoded texture: rows top first, straight (not premultiplied) r, g, b, a.
struct TextureImage {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

// Textures above this size each way are halved until they fit: level 0 of
// a table keeps its sides in 16 bits, and larger ones only cost memory.
inline constexpr int kMaxTextureSide = 1024;

// Decodes a PNG or JPEG texture, embedded or in a file found next to the
// model (its path as written, then its file name alone; a regular file of
// at most 256 MB). 0, or 1 after a message saying why the texture is left
// out.
int loadTexture(const ModelTexture& texture, const std::string& modelDir, TextureImage* out);
int decodeTextureBytes(const uint8_t* bytes, size_t size, const std::string& name, TextureImage* out);

// The next mip level: half the size each way (at least 1), each texel the
// mean of the 2 x 2 (or fewer, at an odd edge) texels above it.
TextureImage halveTexture(const TextureImage& image);

// Writes the image and every level below it down to 1 x 1 as a mip-map
// table file, with level 0's larger side as the level-selection size.
// 0, or 1 after a message.
int writeTextureTable(const char* path, const TextureImage& image);
