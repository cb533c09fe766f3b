/*
 * Works out which rows a band covers, and writes and reads the title that records it. Both title
 * functions rest on bandRows, so a change to its rounding would make titles of existing files
 * unreadable.
 */
#include "tools/stitch/band_split.h"

#include <cstdio>

BandRows bandRows(int32_t band, int32_t bands, int32_t height) {
  // 64-bit products: 32767 rows times up to 32767 bands.
  auto edge = [&](int32_t k) { return static_cast<int32_t>(int64_t{k} * height / bands); };
  // A band ends at the very edge where the next begins, so no row is lost or doubled: 10 rows in 4
  // bands give the edges 0, 2, 5, 7, 10.
  return BandRows{edge(band), edge(band + 1)};
}

std::string bandTitle(int32_t band, int32_t bands, int32_t width, int32_t height) {
  char text[96];
  const BandRows r = bandRows(band, bands, height);
  std::snprintf(text, sizeof text, "Tavelle band %d of %d: rows %d-%d of %d x %d", band, bands, r.y0, r.y1 - 1,
                width, height);
  return text;
}

bool parseBandTitle(const char* title, int32_t* band, int32_t* bands, int32_t* width, int32_t* height) {
  int b, n, w, h, first, last, used = 0;
  if (std::sscanf(title, "Tavelle band %d of %d: rows %d-%d of %d x %d%n", &b, &n, &first, &last, &w, &h, &used) !=
          6 ||
      title[used] != '\0')
    return false;
  // Must precede the rebuilding below, which divides by n. With n at most h, no band is empty.
  if (n < 1 || b < 0 || b >= n || w < 1 || h < 1 || n > h) return false;
  // Rebuilding the title refuses what sscanf lets through, such as extra spaces or row numbers
  // that do not fit the split.
  if (bandTitle(b, n, w, h) != title) return false;
  *band = b, *bands = n, *width = w, *height = h;
  return true;
}
