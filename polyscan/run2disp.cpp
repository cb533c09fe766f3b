/*
 * Draws a run on the display window, passing runs that fit straight to fillRow and trimming the
 * others to the window's width first.
 */
#include "polyscan/run2disp.h"

#include "display/display.h"
#include "polyscan/frame.h"
#include "polyscan/output_desc.h"

void run2Disp(Frame* f, const uint8_t pixel[4], int32_t, int32_t x, int32_t row, int32_t count) {
  Display* d = static_cast<Display*>(f->od->sinkObjs[0]);
  const int32_t x16 = static_cast<int16_t>(x);
  const int32_t row16 = static_cast<int16_t>(row);
  const int32_t xres = d->window.width;
  const int32_t yres = d->window.height;
  int32_t last = x16 + static_cast<int16_t>(count) - 1;
  if (row16 < 0 || row16 > yres - 1) return;
  if (x16 >= 0 && last <= xres - 1) {
    d->mths.fillRow(d, static_cast<int16_t>(x16), static_cast<int16_t>(row16), static_cast<int16_t>(count),
                    pixel);
    return;
  }
  // With a width of 100, x = -3 and count = 10 give last = 6, so 7 pixels are filled from 0. A run
  // starting at 120 has last cut to 99, below first, and is dropped.
  const int32_t first = x16 < 0 ? 0 : x16;
  if (last > xres - 1) last = xres - 1;
  if (last < first) return;
  d->mths.fillRow(d, static_cast<int16_t>(first), static_cast<int16_t>(row16),
                  static_cast<int16_t>(last - first + 1), pixel);
}
