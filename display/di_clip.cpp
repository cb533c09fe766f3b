#include <algorithm>

#include "display/di_draw.h"
#include "runtime/error.h"
#include "runtime/exit.h"

namespace {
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
  a->xmax = a->x + a->width - 1;
  a->ymax = a->y + a->height - 1;
  b->xmax = b->x + b->width - 1;
  b->ymax = b->y + b->height - 1;
  int32_t left = std::max(a->x + b->x, a->x), right = std::min(a->x + b->xmax, a->xmax);
  int32_t bottom = std::max(a->y + b->y, a->y), top = std::min(a->y + b->ymax, a->ymax);
  if (left > right || bottom > top) return 0;
  *r = ScreenDesc{right - left + 1, top - bottom + 1, left, bottom, right, top, 0.0f, 0.0f};
  return 1;
}
