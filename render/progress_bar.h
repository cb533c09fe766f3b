#pragma once
#include <cstdint>

// A progress bar with the time left, on standard error, only when that is
// a terminal: "frame 2/36 [##########..........]  50%  3 s left".
struct ProgressBar {
  bool on = false;
  double start = 0, lastDraw = 0;
  int frame = 0, frames = 1;
};
void initProgressBar(ProgressBar* bar, bool wanted, int frames);
// Rows done of the current frame (frame counted from 0).
void drawProgressBar(ProgressBar* bar, int frame, int32_t done, int32_t total);
// Clears the bar's line.
void freeProgressBar(ProgressBar* bar);
