/*
 * Supplies the generic drawing methods, which work by calling other slots of the same display.
 * Clearing goes through fillRect, a rectangle through fillRow, and the generic row methods through
 * putPix or getPix, so replacing a lower slot also changes what is built on it. diInitMths
 * installs these defaults and marks the remaining slots undefined, so a driver must fill those in
 * afterwards.
 */
#include "display/di_draw.h"

void diInitMths(Display* d) {
  DispMths& m = d->mths;
  setUndefined(m.setMode);
  setUndefined(m.reserved2);
  setUndefined(m.dithRun);
  setUndefined(m.color2raw);
  setUndefined(m.raw2color);
  m.fillRow = diFillRow;
  setUndefined(m.reserved7);
  m.fillLine = diFillLine;
  m.fillRect = diFillRect;
  m.clearDisp = diClearDisp;
  setUndefined(m.putPix);
  m.putRow = diPutRow;
  setUndefined(m.reserved13);
  setUndefined(m.reserved14);
  setUndefined(m.getPix);
  m.getRow = diGetRow;
  setUndefined(m.reserved17);
  setUndefined(m.reserved18);
  m.rmwPix = diRmwPix;
  setUndefined(m.minifyRun);
  setUndefined(m.minifyBuf);
}

int diFillRow(Display* d, int16_t x, int16_t y, int16_t count, const void* colour) {
  for (int i = 0; i < count; ++i) d->mths.putPix(d, static_cast<int16_t>(x + i), y, colour);
  return 0;
}

int diPutRow(Display* d, int16_t x, int16_t y, int16_t count, const void* pixels) {
  const auto* px = static_cast<const uint8_t*>(pixels);
  int unit = pixelBytes(d);
  // Source pixels are pixelBytes apart, so the stride follows the display's current pixel format.
  for (int i = 0; i < count; ++i) d->mths.putPix(d, static_cast<int16_t>(x + i), y, px + unit * i);
  return 0;
}

int diGetRow(Display* d, int16_t x, int16_t y, int16_t count, void* dest) {
  auto* px = static_cast<uint8_t*>(dest);
  int unit = pixelBytes(d);
  for (int i = 0; i < count; ++i) d->mths.getPix(d, static_cast<int16_t>(x + i), y, px + unit * i);
  return 0;
}

int diFillRect(Display* d, const DispRect* rect, const void* colour) {
  // Both edges are inclusive: left 2 and right 5 fill 4 pixels. A top below bottom draws nothing.
  auto count = static_cast<int16_t>(rect->right - rect->left + 1);
  for (int row = rect->top; row >= rect->bottom; --row)
    d->mths.fillRow(d, rect->left, static_cast<int16_t>(row), count, colour);
  return 0;
}

int diClearDisp(Display* d) {
  // One row and column past the screen on purpose; the fill routine clips them.
  DispRect all{static_cast<int16_t>(d->screen.height), 0, 0, static_cast<int16_t>(d->screen.width)};
  static constexpr uint8_t kBlack[4] = {0, 0, 0, 0};
  return d->mths.fillRect(d, &all, kBlack);
}

// The weight is in 256ths: 128 turns old 100 and new 200 into 150. Weights outside 0..256 would
// leave the byte range.
int diRmwPix(Display* d, int16_t x, int16_t y, int16_t weight, const void* colour) {
  uint8_t old[4] = {};
  d->mths.getPix(d, x, y, old);
  const auto* c = static_cast<const uint8_t*>(colour);
  uint8_t blended[4] = {};
  int unit = pixelBytes(d);
  for (int i = 0; i < unit; ++i)
    blended[i] = static_cast<uint8_t>((c[i] * weight + old[i] * (256 - weight)) >> 8);
  return d->mths.putPix(d, x, y, blended);
}
