/*
 * Divides a picture into bands of rows, turns a band's description into title text and back, and
 * hashes bytes. Writing and reading a title both rely on bandRows, so the row numbers in the text
 * are derived from the other fields.
 */
#include "tools/common/band_split.h"

#include <cinttypes>
#include <cstdio>

namespace {
constexpr int32_t kMaxSide = 32767;  // the renderer's largest picture
}  // namespace

BandRows bandRows(int32_t band, int32_t bands, int32_t height) {
  // 64-bit products: 32767 rows times up to 32767 bands.
  auto edge = [&](int32_t k) { return static_cast<int32_t>(int64_t{k} * height / bands); };
  // Neighbouring bands share an edge: 10 rows in 3 bands have the edges 0, 3, 6 and 10.
  return BandRows{edge(band), edge(band + 1)};
}

std::string bandTitle(const BandTitle& t) {
  char text[128];
  const BandRows r = bandRows(t.band, t.bands, t.height);
  std::snprintf(text, sizeof text, "Tavelle band %d of %d: rows %d-%d of %d x %d, render %016" PRIx64 ", sum %016" PRIx64,
                t.band, t.bands, r.y0, r.y1 - 1, t.width, t.height, t.render, t.sum);
  return text;
}

bool parseBandTitle(const char* title, BandTitle* t) {
  int b, n, w, h, first, last, used = 0;
  uint64_t render, sum;
  if (std::sscanf(title, "Tavelle band %d of %d: rows %d-%d of %d x %d, render %16" SCNx64 ", sum %16" SCNx64 "%n", &b,
                  &n, &first, &last, &w, &h, &render, &sum, &used) != 8 ||
      title[used] != '\0')
    return false;
  // Must precede the bandTitle call below, which divides by n.
  if (n < 1 || b < 0 || b >= n || w < 1 || h < 1 || w > kMaxSide || h > kMaxSide || n > h) return false;
  const BandTitle read{b, n, w, h, render, sum};
  // Writing the title anew and comparing rejects what sscanf lets through, such as extra spaces or
  // row numbers that do not belong to the band.
  if (bandTitle(read) != title) return false;
  *t = read;
  return true;
}

uint64_t hashBytes(uint64_t hash, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) hash = (hash ^ p[i]) * 0x100000001b3ull;
  return hash;
}
