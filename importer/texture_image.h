#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "importer/model_load.h"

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

// The next mip level, each texel centred on the texel of this level it
// halves to: texel x of it weighs texels 2x - 1, 2x, 2x + 1 (1, 2, 1;
// counted as the table stores them, rows bottom first), the texture
// repeating beyond its edges. The sampler takes texel x of every level
// whole where it takes texel 2x of the level above, so these levels line
// up with level 0.
TextureImage halveCentred(const TextureImage& image);

// Writes the image and every level below it down to 1 x 1 as a mip-map
// table file, with level 0's larger side as the level-selection size.
// 0, or 1 after a message.
int writeTextureTable(const char* path, const TextureImage& image);
