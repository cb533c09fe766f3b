#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Band i of n of a picture of height rows: rows [y0, y1), the first bands
// one row shorter when height does not divide evenly. Every row lies in
// exactly one band.
struct BandRows {
  int32_t y0 = 0, y1 = 0;
};
BandRows bandRows(int32_t band, int32_t bands, int32_t height);

// What a band file's title says: which band of which picture it is, the
// render it belongs to (a hash of the model's files and the render
// options, so that bands of another scene or filter are not joined), and a
// hash of its pixels (so that a damaged band is not joined).
struct BandTitle {
  int32_t band = 0, bands = 0, width = 0, height = 0;  // height of the whole picture
  uint64_t render = 0, sum = 0;
};
std::string bandTitle(const BandTitle& t);
// Reads bandTitle back; false when the text is not a band title of a picture
// the renderer can make.
bool parseBandTitle(const char* title, BandTitle* t);

// FNV-1a, 64 bits: hashBytes(kHashStart, ...) over the bytes in order.
// Any change of a single byte changes the result.
inline constexpr uint64_t kHashStart = 0xcbf29ce484222325ull;
uint64_t hashBytes(uint64_t hash, const void* data, size_t size);
