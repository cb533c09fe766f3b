/*
 * Reads and writes 8-bit pixels in banked video memory. Window coordinates are turned into screen
 * columns and rows, clipped to the screen, and then turned into addresses by the display's VESA
 * geometry. The method slots convert between colours and raw bytes, so they must be set before
 * drawing. Pixels off the screen read as zeros and are silently skipped on writing; a return of 1
 * means that the video memory could not be reached.
 */
#include <algorithm>
#include <cstring>

#include "display/display.h"
#include "display/vesa.h"

namespace {
struct ScreenPos {
  int32_t col, row;
};

// Window y grows upwards while screen rows grow downwards: with topRow 479 and window.y 10, y = 5
// is row 464.
ScreenPos toScreen(const Display* d, int16_t x, int16_t y) {
  return {x + d->window.x, d->topRow - (y + d->window.y)};
}

bool rowInside(const Display* d, int32_t row) { return row >= d->screen.y && row <= d->screen.ymax; }
bool colInside(const Display* d, int32_t col) { return col >= d->screen.x && col <= d->screen.xmax; }

// The run [first, last] of a screen row, clipped; false when nothing is left.
bool clipRun(const Display* d, int32_t* first, int32_t* last) {
  *first = std::max(*first, d->screen.x);
  *last = std::min(*last, d->screen.xmax);
  return *first <= *last;
}

// Fills or dithers the clipped run window piece by window piece.
int fillRun(Display* d, int16_t x, int16_t y, int16_t count, const void* colour, bool dithered) {
  // Shrinking rewrites x, y and count in place, so it has to come before the screen mapping and
  // the clipping.
  if (d->shrink != 0 && d->mths.minifyRun(d, &x, &y, &count, colour) == 0) return 0;
  if (count <= 0) return 0;
  ScreenPos p = toScreen(d, x, y);
  if (!rowInside(d, p.row)) return 0;
  int32_t first = p.col, last = p.col + count - 1;
  if (!clipRun(d, &first, &last)) return 0;
  VesaGeometry& g = d->vesa;
  uint8_t raw = 0;
  // A solid run has one raw value, so it is converted once here; a dithered run depends on the
  // column and is converted piece by piece below.
  if (!dithered) d->mths.color2raw(d, colour, &raw, 1, static_cast<int16_t>(first),
                                   static_cast<int16_t>(p.row));
  while (first <= last) {
    uint32_t left = 0;
    // left is the number of bytes reachable from this address in the current window. With 300
    // pixels to fill and left = 100, the first pass writes 100 and the next asks for a new
    // address. left must be at least 1, or first would not advance.
    uint32_t address = g.rowAddr(&g, first, p.row, g.writeWindow, &left);
    auto n = static_cast<int32_t>(std::min<uint32_t>(left, static_cast<uint32_t>(last - first + 1)));
    uint8_t* bytes = videoBytes(address, static_cast<uint32_t>(n), true);
    if (bytes == nullptr) return 1;
    if (dithered) {
      d->mths.dithRun(d, colour, bytes, static_cast<int16_t>(n), static_cast<int16_t>(first),
                      static_cast<int16_t>(p.row));
    } else {
      std::memset(bytes, raw, static_cast<size_t>(n));
    }
    first += n;
  }
  return 0;
}
}  // namespace

int ddGetPix(Display* d, int16_t x, int16_t y, void* dest) {
  ScreenPos p = toScreen(d, x, y);
  if (!rowInside(d, p.row) || !colInside(d, p.col)) {
    std::memset(dest, 0, static_cast<size_t>(pixelBytes(d)));
    return 0;
  }
  VesaGeometry& g = d->vesa;
  const uint8_t* byte = videoBytes(g.pixAddr(&g, p.col, p.row, g.readWindow), 1, false);
  // On failure a raw 0 is still converted, so dest holds a defined colour even when 1 is returned.
  uint8_t raw = byte != nullptr ? *byte : 0;
  d->mths.raw2color(d, &raw, dest, 1);
  return byte != nullptr ? 0 : 1;
}

int ddGetRow(Display* d, int16_t x, int16_t y, int16_t count, void* dest) {
  if (count <= 0) return 0;
  int unit = pixelBytes(d);
  auto* out = static_cast<uint8_t*>(dest);
  ScreenPos p = toScreen(d, x, y);
  int32_t first = p.col, last = p.col + count - 1;
  if (!rowInside(d, p.row)) {
    std::memset(out, 0, static_cast<size_t>(count) * unit);
    return 0;
  }
  if (first < d->screen.x || last > d->screen.xmax) {
    std::memset(out, 0, static_cast<size_t>(count) * unit);
    // Skipping the clipped pixels keeps dest[k] matched to x + k: a run starting 3 columns left of
    // the screen leaves three zero pixels and reads on from the fourth.
    if (first < d->screen.x) out += static_cast<size_t>(d->screen.x - first) * unit;
    if (!clipRun(d, &first, &last)) return 0;
  }
  VesaGeometry& g = d->vesa;
  while (first <= last) {
    uint32_t left = 0;
    uint32_t address = g.rowAddr(&g, first, p.row, g.readWindow, &left);
    auto n = static_cast<int32_t>(std::min<uint32_t>(left, static_cast<uint32_t>(last - first + 1)));
    const uint8_t* bytes = videoBytes(address, static_cast<uint32_t>(n), false);
    if (bytes == nullptr) {
      // Pixels read in earlier passes stay; the rest of the run is zeroed.
      std::memset(out, 0, static_cast<size_t>(last - first + 1) * unit);
      return 1;
    }
    d->mths.raw2color(d, bytes, out, static_cast<int16_t>(n));
    out += static_cast<size_t>(n) * unit;
    first += n;
  }
  return 0;
}

int ddPutPix(Display* d, int16_t x, int16_t y, const void* colour) {
  int16_t count = 1;
  // A single pixel is shrunk as a run of one. With quick minification and shrink 1, pixel (4, 4)
  // moves to (2, 2), while (3, 4) covers no grid point and is dropped.
  if (d->shrink != 0 && d->mths.minifyRun(d, &x, &y, &count, colour) == 0) return 0;
  ScreenPos p = toScreen(d, x, y);
  if (!rowInside(d, p.row) || !colInside(d, p.col)) return 0;
  VesaGeometry& g = d->vesa;
  uint8_t* byte = videoBytes(g.pixAddr(&g, p.col, p.row, g.writeWindow), 1, true);
  if (byte == nullptr) return 1;
  uint8_t raw = 0;
  d->mths.color2raw(d, colour, &raw, 1, static_cast<int16_t>(p.col), static_cast<int16_t>(p.row));
  *byte = raw;
  return 0;
}

int ddFillRowD(Display* d, int16_t x, int16_t y, int16_t count, const void* colour) {
  return fillRun(d, x, y, count, colour, true);
}

int ddFillRowN(Display* d, int16_t x, int16_t y, int16_t count, const void* colour) {
  return fillRun(d, x, y, count, colour, false);
}
