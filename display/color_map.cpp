/*
 * Builds an 8-bit palette for the display's filter type and moves palettes to and from the video
 * BIOS. setColorMap fills the display's cmapR, cmapG and cmapB arrays and hands them to
 * putColorMap, which sends them on. getColorMap reads back from the adapter, not from those
 * arrays. Both transfers go through the display's low-memory buffer, as r, g, b byte triples.
 */
#include <cstring>

#include "display/color_levels.h"
#include "display/display.h"
#include "platform/video_bios.h"
#include "platform/video_lowmem.h"
#include "runtime/error.h"

namespace {
enum class Palette { kRed, kGreen, kBlue, kGrey, kColour, kUnknown };

Palette paletteOf(int16_t filterType) {
  switch (filterType) {
    case 0x10: return Palette::kRed;
    case 0x11: return Palette::kGreen;
    case 0x12: return Palette::kBlue;
    case 0x20: case 0x21: case 0x22: case 0x23: case 0x30: return Palette::kGrey;
    case 0: case 1: return Palette::kColour;
    default: return Palette::kUnknown;
  }
}

// The sum is taken in int, so two large 16-bit values cannot wrap past the check. A count of 0
// passes.
bool rangeOk(const Display* d, const char* who, int16_t start, int16_t count) {
  if (start >= 0 && count >= 0 && start + count <= d->cmapSize) return true;
  Error("%s: bad palette range (%d, %d)\n", who, start, count);
  return false;
}

uint8_t* transferBuffer(const Display* d, int32_t bytes) {
  return lowMemPtr(d->lowBuffer, static_cast<uint32_t>(bytes), LowAccess::kWrite);
}
}  // namespace

int setColorMap(Display* d) {
  Palette palette = paletteOf(d->filterType);
  if (palette == Palette::kUnknown) {
    Error("setColorMap: unknown type (%d)\n", d->filterType);
    return 1;
  }
  for (int i = 0; i < d->cmapSize; ++i) {
    auto v = static_cast<uint8_t>(i);
    uint8_t r = 0, g = 0, b = 0;
    switch (palette) {
      case Palette::kRed: r = v; break;
      case Palette::kGreen: g = v; break;
      case Palette::kBlue: b = v; break;
      case Palette::kGrey: r = g = b = v; break;
      case Palette::kColour:
        if (d->dither == 1) {
          r = g = b = 255;  // entries 252..255
          // A 6 x 7 x 6 colour cube with red running fastest: entry 100 is red level 4, green
          // level 2, blue level 2, as 4 + 6*2 + 42*2 = 100.
          if (i < 252) {
            r = kL6[i % 6];
            g = kL7[(i / 6) % 7];
            b = kL6[i / 42];
          }
        } else {
          // Three bits of red, three of green, two of blue from the low end: entry 100 gives 4, 4
          // and 1.
          r = kR8[i & 7];
          g = kR8[(i >> 3) & 7];
          b = kR4[(i >> 6) & 3];
        }
        break;
      case Palette::kUnknown: break;
    }
    d->cmapR[i] = r;
    d->cmapG[i] = g;
    d->cmapB[i] = b;
  }
  return putColorMap(d, d->cmapR, d->cmapG, d->cmapB, 0, d->cmapSize);
}

int getColorMap(Display* d, uint8_t* r, uint8_t* g, uint8_t* b, int16_t start, int16_t count) {
  if (!rangeOk(d, "getColorMap", start, count)) return 1;
  uint8_t* buffer = transferBuffer(d, 3 * count);
  if (buffer == nullptr) return 1;
  std::memset(buffer, 0, 3 * static_cast<size_t>(count));
  VideoRegs regs;
  regs.ax = 0x1017;
  regs.bx = static_cast<uint16_t>(start);
  regs.cx = static_cast<uint16_t>(count);
  regs.es = d->lowSegment;
  regs.dx = 0;
  videoInterrupt(&regs);
  for (int i = 0; i < count; ++i) {
    // The DAC holds 6 bits per component, so a 255 that was stored as 63 comes back as 252.
    r[i] = static_cast<uint8_t>(buffer[3 * i] << 2);
    g[i] = static_cast<uint8_t>(buffer[3 * i + 1] << 2);
    b[i] = static_cast<uint8_t>(buffer[3 * i + 2] << 2);
  }
  return 0;
}

int putColorMap(Display* d, const uint8_t* r, const uint8_t* g, const uint8_t* b, int16_t start,
                int16_t count) {
  if (!rangeOk(d, "putColorMap", start, count)) return 1;
  uint8_t* buffer = transferBuffer(d, 3 * count);
  if (buffer == nullptr) return 1;
  // setColorMap passes these same arrays as the source, so the copy must allow overlap; memcpy
  // would not.
  std::memmove(d->cmapR + start, r, static_cast<size_t>(count));
  std::memmove(d->cmapG + start, g, static_cast<size_t>(count));
  std::memmove(d->cmapB + start, b, static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    buffer[3 * i] = d->cmapR[start + i] >> 2;
    buffer[3 * i + 1] = d->cmapG[start + i] >> 2;
    buffer[3 * i + 2] = d->cmapB[start + i] >> 2;
  }
  VideoRegs regs;
  regs.ax = 0x1012;
  regs.bx = static_cast<uint16_t>(start);
  regs.cx = static_cast<uint16_t>(count);
  regs.es = d->lowSegment;
  regs.dx = 0;
  videoInterrupt(&regs);
  return 0;
}
