/*
 * Draws hard and anti-aliased lines one pixel column or row at a time. doLine picks the longer
 * axis and the end to start from, then calls a drawer that advances along that axis by +1 and
 * moves sideways by step. The hard drawers write through putPix with an integer error term. The
 * soft ones track a fixed-point distance from the ideal line and blend five pixels across it
 * through rmwPix.
 */
#include <cmath>
#include <cstdlib>

#include "display/di_draw.h"

// Indexed by distance in sixteenths of a pixel. A horizontal soft line therefore gets the weights
// 35, 155, 255, 155, 35 across its width, from entries 32, 16 and 0.
const uint8_t kSoftShade[kSoftShadeCount] = {
    255, 255, 253, 251, 247, 243, 238, 232, 225, 218, 210, 201, 192, 183, 174,
    164, 155, 145, 135, 126, 117, 108, 99,  91,  83,  75,  68,  61,  55,  49,
    44,  39,  35,  30,  27,  23,  20,  18,  15,  13,  11,  0};

namespace {
constexpr int32_t kOnePixel = 0x100000;  // soft-line distances: 2^20 per pixel

// Blends by distance: the high 16 bits of d, in sixteenths of a pixel. A
// negative d is negated after the shift, so it rounds away from the line.
void shade(Display* d, int32_t x, int32_t y, const void* colour, int32_t dist) {
  int32_t v = static_cast<int16_t>(static_cast<uint32_t>(dist) >> 16);
  if (dist < 0) v = -v;
  if (v < kSoftShadeCount)
    d->mths.rmwPix(d, static_cast<int16_t>(x), static_cast<int16_t>(y), kSoftShade[v], colour);
}

// In units of 2^20 per pixel: e is the distance gained by one step along the major axis, c the
// distance taken back by one sideways step, and dThreshold the point from which the sideways step
// is due.
struct SoftSteps {
  int32_t c, dThreshold, e;
};

// m = minor / major, k = 1 / sqrt(1 + m^2), all single precision; each
// product truncated toward zero.
SoftSteps softSteps(int16_t major, int16_t minor) {
  // major must not be 0; both callers return early for a single point. For major 4 and minor 3, m
  // is 0.75 and k is 0.8, so c, e and dThreshold stand for about 0.8, 0.6 and -0.2 pixels.
  float m = static_cast<float>(minor) / static_cast<float>(major);
  float k = 1.0f / std::sqrt(1.0f + m * m);
  constexpr float kScale = 1048576.0f;
  return {static_cast<int32_t>(k * kScale), static_cast<int32_t>((0.5f - m) * k * kScale),
          static_cast<int32_t>(m * k * kScale)};
}
}  // namespace

int doLine(Display* d, const DispLine* line, const void* colour, LineDrawer xMajor, LineDrawer yMajor) {
  int32_t dx = line->x1 - line->x0, dy = line->y1 - line->y0;
  // Swapping the ends keeps this sign. From (5, 2) to (1, 4) the x drawer starts at (1, 4) with
  // adx 4, ady 2 and step -1, and so ends at (5, 2).
  int16_t step = (dx < 0) == (dy < 0) ? 1 : -1;
  auto adx = static_cast<int16_t>(std::abs(dx)), ady = static_cast<int16_t>(std::abs(dy));
  if (std::abs(dx) < std::abs(dy)) {
    bool fromEnd = dy < 0;
    return yMajor(d, fromEnd ? line->x1 : line->x0, fromEnd ? line->y1 : line->y0, adx, ady, step,
                  colour);
  }
  bool fromEnd = dx < 0;
  return xMajor(d, fromEnd ? line->x1 : line->x0, fromEnd ? line->y1 : line->y0, adx, ady, step,
                colour);
}

int diFillLine(Display* d, const DispLine* line, const void* colour) {
  return doLine(d, line, colour, diFillLineXY, diFillLineYX);
}

int diSoftLine(Display* d, const DispLine* line, const void* colour) {
  return doLine(d, line, colour, diSoftLineXY, diSoftLineYX);
}

int diFillLineXY(Display* d, int16_t x, int16_t y, int16_t adx, int16_t ady, int16_t step,
                 const void* colour) {
  int32_t err = 2 * ady - adx;
  // Both ends are drawn. For adx 4 and ady 2 the rows are 0, 0, 1, 1, 2 steps from the start,
  // since an error of 0 stays on the row. The counter is 32 bits wide so that it can pass an adx
  // of 32767.
  for (int32_t i = 0; i <= adx; ++i) {
    d->mths.putPix(d, x, y, colour);
    ++x;
    if (err < 1) {
      err += 2 * ady;
    } else {
      err += 2 * ady - 2 * adx;
      y = static_cast<int16_t>(y + step);
    }
  }
  return 0;
}

int diFillLineYX(Display* d, int16_t x, int16_t y, int16_t adx, int16_t ady, int16_t step,
                 const void* colour) {
  int32_t err = 2 * adx - ady;
  for (int32_t i = 0; i <= ady; ++i) {
    d->mths.putPix(d, x, y, colour);
    ++y;
    if (err < 1) {
      err += 2 * adx;
    } else {
      err += 2 * adx - 2 * ady;
      x = static_cast<int16_t>(x + step);
    }
  }
  return 0;
}

int diSoftLineXY(Display* d, int16_t x, int16_t y, int16_t adx, int16_t ady, int16_t step,
                 const void* colour) {
  if (adx == 0) {
    shade(d, x, y, colour, 0);
    return 0;
  }
  SoftSteps s = softSteps(adx, ady);
  int32_t acc = 0, px = x, py = y;
  for (int32_t i = 0; i <= adx; ++i) {
    // A positive acc means that the ideal line lies ahead in the direction of step, so the
    // neighbours on that side have one or two pixels subtracted and those behind have them added.
    shade(d, px, py + 2 * step, colour, acc - 2 * kOnePixel);
    shade(d, px, py + step, colour, acc - kOnePixel);
    shade(d, px, py, colour, acc);
    shade(d, px, py - step, colour, acc + kOnePixel);
    shade(d, px, py - 2 * step, colour, acc + 2 * kOnePixel);
    // Tested before e is added: it asks whether the next column would be half a pixel or more off
    // the line, measured along y.
    if (acc >= s.dThreshold) {
      py += step;
      acc -= s.c;
    }
    acc += s.e;
    ++px;
  }
  return 0;
}

int diSoftLineYX(Display* d, int16_t x, int16_t y, int16_t adx, int16_t ady, int16_t step,
                 const void* colour) {
  if (ady == 0) {
    shade(d, x, y, colour, 0);
    return 0;
  }
  SoftSteps s = softSteps(ady, adx);
  int32_t acc = 0, px = x, py = y;
  for (int32_t i = 0; i <= ady; ++i) {
    shade(d, px + 2 * step, py, colour, acc - 2 * kOnePixel);
    shade(d, px + step, py, colour, acc - kOnePixel);
    shade(d, px, py, colour, acc);
    shade(d, px - step, py, colour, acc + kOnePixel);
    shade(d, px - 2 * step, py, colour, acc + 2 * kOnePixel);
    // Same test as in diSoftLineXY with the axes swapped, so here x moves sideways.
    if (acc >= s.dThreshold) {
      px += step;
      acc -= s.c;
    }
    acc += s.e;
    ++py;
  }
  return 0;
}
