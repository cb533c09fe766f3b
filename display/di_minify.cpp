#include <cstring>

#include "display/di_draw.h"

namespace {
struct Minified {
  int32_t r;  // the run's start behind the step grid, 0..step-1
};

// A shrink factor set past its range acts as the nearest allowed one.
int16_t shrinkOf(const Display* d) {
  return d->shrink < 0 ? 0 : d->shrink > kMaxShrink ? kMaxShrink : d->shrink;
}

bool rowDropped(int16_t s, int16_t y) { return (y & ((1 << s) - 1)) != 0; }

// Maps a run onto the step grid: the run keeps the grid points it covers.
Minified minifyCoords(int16_t s, int16_t* x, int16_t* y, int16_t* count) {
  Minified m{};
  *y = static_cast<int16_t>(*y >> s);
  m.r = *x - ((*x >> s) << s);
  *x = static_cast<int16_t>((*x >> s) + (m.r != 0 ? 1 : 0));
  *count = static_cast<int16_t>(((*count - 1 + m.r) >> s) + (m.r == 0 ? 1 : 0));
  return m;
}

// New pixel i = old pixel (step - r) + i * step (r = 0 counting as the step).
// A smooth run that covered no grid point keeps one pixel: its last one.
void compact(void* buffer, int16_t s, int32_t r, int16_t oldCount, int16_t newCount) {
  auto* px = static_cast<uint8_t*>(buffer);
  int32_t step = 1 << s;
  int32_t from = r == 0 ? 0 : step - r;
  for (int32_t i = 0; i < newCount; ++i, from += step) {
    int32_t source = from < oldCount ? from : oldCount - 1;
    std::memmove(px + 4 * i, px + 4 * source, 4);
  }
}
}  // namespace

int QminifyRun(Display* d, int16_t* x, int16_t* y, int16_t* count, const void*) {
  int16_t s = shrinkOf(d);
  if (s == 0) return 1;
  if (rowDropped(s, *y)) return 0;
  minifyCoords(s, x, y, count);
  return *count > 0 ? 1 : 0;
}

int SminifyRun(Display* d, int16_t* x, int16_t* y, int16_t* count, const void*) {
  int16_t s = shrinkOf(d);
  if (s == 0) return 1;
  minifyCoords(s, x, y, count);
  if (*count <= 0) *count = 1;
  return 1;
}

int QminifyBuf(Display* d, int16_t* x, int16_t* y, int16_t* count, void* buffer) {
  int16_t s = shrinkOf(d);
  if (s == 0) return 1;
  if (rowDropped(s, *y)) return 0;
  int16_t oldCount = *count;
  Minified m = minifyCoords(s, x, y, count);
  if (*count <= 0) return 0;
  compact(buffer, s, m.r, oldCount, *count);
  return 1;
}

int SminifyBuf(Display* d, int16_t* x, int16_t* y, int16_t* count, void* buffer) {
  int16_t s = shrinkOf(d);
  if (s == 0) return 1;
  int16_t oldCount = *count;
  Minified m = minifyCoords(s, x, y, count);
  if (*count <= 0) *count = 1;
  if (oldCount > 0) compact(buffer, s, m.r, oldCount, *count);
  return 1;
}
