/*
 * Converts rows of pixels between RGBA colours, 16-bit indices and the display's raw bytes. The
 * display's filter type decides what a raw byte stands for, either a packed colour or a single
 * channel. The 252-colour routines use a cube of 6 x 7 x 6 levels, the 256-colour ones 3-3-2 bits
 * or the colour maps. Converters return 0, or 1 after a message when the filter type is unknown to
 * them.
 */
#include <cstring>

#include "display/color_levels.h"
#include "display/display.h"
#include "runtime/error.h"

namespace {
const uint8_t* rgbaAt(const void* pixels, int i) { return static_cast<const uint8_t*>(pixels) + 4 * i; }

// The raw byte of one colour without dithering; false for types it lacks.
bool rawOf(int16_t filterType, const uint8_t* c, uint8_t* raw) {
  uint8_t r = c[0], g = c[1], b = c[2];
  switch (filterType) {
    case 1:
      // Dark but not black channels are lifted to the first 3-3-2 level.
      if (r != 0 && r < 32) r = 32;
      if (g != 0 && g < 32) g = 32;
      if (b != 0 && b < 64) b = 64;
      [[fallthrough]];
    // Red fills bits 0-2, green 3-5 and blue 6-7. For (200, 100, 50), type 0 gives 6 + 24 + 0 =
    // 30; type 1 first lifts blue to 64 and gives 94.
    case 0: *raw = static_cast<uint8_t>((r >> 5) | ((g >> 2) & 0x38) | (b & 0xC0)); return true;
    case 0x10: case 0x20: *raw = r; return true;
    case 0x11: case 0x21: *raw = g; return true;
    case 0x12: case 0x22: *raw = b; return true;
    case 0x23: *raw = c[3]; return true;
    // The weights add up to 16, so the shift by 4 keeps white at 255.
    case 0x30: *raw = static_cast<uint8_t>((5 * r + 9 * g + 2 * b) >> 4); return true;
    default: return false;
  }
}

// Rounds up to the next level, so only a true 0 gives level 0: 1 becomes level 1 and 52 level 2.
uint8_t quantise6(uint8_t v) { return v == 0 ? 0 : kU6[v]; }
uint8_t quantise7(uint8_t v) { return v == 0 ? 0 : kU7[v]; }

// The level of one channel at a pixel: the upper level, or the one below when
// the value's place in its interval is at most the matrix threshold.
uint8_t dither6(uint8_t v, uint8_t threshold) {
  // 255 would scale to 62 and drop a level at thresholds 62 and 63, so full intensity is settled
  // first. For v = 130, u is 3 and the place is 32: thresholds 0-31 give level 3, the rest level
  // 2.
  if (v == 255) return 5;
  uint8_t u = kU6[v];
  return kS6[v - kL6[u - 1]] <= threshold ? u - 1 : u;
}
uint8_t dither7(uint8_t v, uint8_t threshold) {
  if (v == 255) return 6;
  uint8_t u = kU7[v];
  return kS7[v - kL7[u - 1]] <= threshold ? u - 1 : u;
}
}  // namespace

int color2raw252(Display* d, const void* src, uint8_t* dest, int16_t count, int16_t, int16_t) {
  if (d->filterType != 1) {
    Error("color2raw252: unknown filter type (%d)!\n", d->filterType);
    if (count > 0) std::memset(dest, 0, static_cast<size_t>(count));
    return 1;
  }
  for (int i = 0; i < count; ++i) {
    const uint8_t* c = rgbaAt(src, i);
    // The largest index is 5 + 36 + 210 = 251.
    dest[i] = static_cast<uint8_t>(quantise6(c[0]) + 6 * quantise7(c[1]) + 42 * quantise6(c[2]));
  }
  return 0;
}

int dithRun252(Display* d, const void* colour, uint8_t* dest, int16_t count, int16_t x, int16_t row) {
  if (count <= 0) return 0;
  const uint8_t* c = rgbaAt(colour, 0);
  if (d->filterType == 0 || d->filterType == 1) {
    // Dithering would give 0 here as well, since a channel of 0 falls to level 0 at any threshold.
    if (c[0] == 0 && c[1] == 0 && c[2] == 0) {
      std::memset(dest, 0, static_cast<size_t>(count));
      return 0;
    }
    const uint8_t* rowM = kDitherMatrix[row & 7];
    // Red reads the next matrix row and blue the next column, so the channels do not all step at
    // the same pixels. Indexing by screen position lets adjoining runs continue one pattern.
    const uint8_t* redM = kDitherMatrix[(row + 1) & 7];
    for (int k = 0; k < count; ++k) {
      int col = x + k;
      uint8_t red = dither6(c[0], redM[col & 7]);
      uint8_t green = dither7(c[1], rowM[col & 7]);
      uint8_t blue = dither6(c[2], rowM[(col + 1) & 7]);
      dest[k] = static_cast<uint8_t>(red + 6 * green + 42 * blue);
    }
    return 0;
  }
  uint8_t raw = 0;
  if (!rawOf(d->filterType, c, &raw)) {
    Error("ddFillRow: unknown filter type (%d)!\n", d->filterType);
    return 1;
  }
  std::memset(dest, raw, static_cast<size_t>(count));
  return 0;
}

int color2raw256(Display* d, const void* src, uint8_t* dest, int16_t count, int16_t, int16_t) {
  for (int i = 0; i < count; ++i) {
    // Success depends on the filter type alone, so a failure shows at the first pixel; the whole
    // row is then cleared.
    if (!rawOf(d->filterType, rgbaAt(src, i), &dest[i])) {
      Error("color2raw256: unknown filter type (%d)!\n", d->filterType);
      std::memset(dest, 0, static_cast<size_t>(count));
      return 1;
    }
  }
  return 0;
}

int raw2color256(Display* d, const uint8_t* src, void* dest, int16_t count) {
  auto* out = static_cast<uint8_t*>(dest);
  for (int i = 0; i < count; ++i, out += 4) {
    out[0] = d->cmapR[src[i]];
    out[1] = d->cmapG[src[i]];
    out[2] = d->cmapB[src[i]];
    out[3] = 0;
  }
  return 0;
}

int index2raw(Display*, const void* src, uint8_t* dest, int16_t count, int16_t, int16_t) {
  const auto* in = static_cast<const uint8_t*>(src);
  for (int i = 0; i < count; ++i) {
    uint16_t index;
    // Copied bytewise, so the row needs no alignment. Only the low byte survives: index 300
    // becomes 44.
    std::memcpy(&index, in + 2 * i, sizeof index);
    dest[i] = static_cast<uint8_t>(index);
  }
  return 0;
}

int raw2index(Display*, const uint8_t* src, void* dest, int16_t count) {
  auto* out = static_cast<uint8_t*>(dest);
  for (int i = 0; i < count; ++i) {
    uint16_t index = src[i];
    std::memcpy(out + 2 * i, &index, sizeof index);
  }
  return 0;
}
