#include <algorithm>
#include <cstdint>

#include "display/di_draw.h"
#include "runtime/error.h"
#include "runtime/exit.h"

namespace {
int32_t saturate32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

bool badDesc(const ScreenDesc* s) {
  return s->width < 1 || s->height < 1 || s->xsize <= 0.0f || s->ysize <= 0.0f;
}
}  // namespace

int clipScreen(ScreenDesc* a, ScreenDesc* b, ScreenDesc* r) {
  if (badDesc(a) || badDesc(b)) {
    Error("clipScreen: Negative values in display specification\n");
    Error("A (%d %d) (%f %f)\n", a->width, a->height, static_cast<double>(a->xsize),
          static_cast<double>(a->ysize));
    Error("B (%d %d) (%f %f)\n", b->width, b->height, static_cast<double>(b->xsize),
          static_cast<double>(b->ysize));
    ourExit(91);
  }
  // The sums are taken in 64 bits: a window far off the screen must come out
  // as off the screen, not wrap onto it.
  const int64_t axmax = int64_t{a->x} + a->width - 1, aymax = int64_t{a->y} + a->height - 1;
  const int64_t bxmax = int64_t{b->x} + b->width - 1, bymax = int64_t{b->y} + b->height - 1;
  a->xmax = saturate32(axmax);
  a->ymax = saturate32(aymax);
  b->xmax = saturate32(bxmax);
  b->ymax = saturate32(bymax);
  const int64_t left = std::max(int64_t{a->x} + b->x, int64_t{a->x}), right = std::min(a->x + bxmax, axmax);
  const int64_t bottom = std::max(int64_t{a->y} + b->y, int64_t{a->y}), top = std::min(a->y + bymax, aymax);
  if (left > right || bottom > top) return 0;
  // Inside the screen A, so every value fits.
  *r = ScreenDesc{int32_t(right - left + 1), int32_t(top - bottom + 1), int32_t(left), int32_t(bottom),
                  int32_t(right), int32_t(top), 0.0f, 0.0f};
  return 1;
}
