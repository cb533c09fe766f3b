#pragma once
#include <time.h>

// Monotonic wall time in milliseconds, for the peers' own frame figures.
inline double nowMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}
