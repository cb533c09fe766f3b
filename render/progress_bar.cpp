/*
 * Draws a rate-limited progress line on standard error, with an estimate of the time left.
 * initProgressBar must come first, since it sets the start time and the on flag that the other two
 * functions test.
 */
#include "render/progress_bar.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace {
constexpr int kBarWidth = 30;
constexpr double kRedrawSeconds = 0.1;

double now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

void initProgressBar(ProgressBar* bar, bool wanted, int frames) {
  *bar = ProgressBar{};
  bar->on = wanted && isatty(STDERR_FILENO) == 1;
  bar->frames = frames < 1 ? 1 : frames;
  bar->start = now();
}

void drawProgressBar(ProgressBar* bar, int frame, int32_t done, int32_t total) {
  if (!bar->on || total <= 0) return;
  const double t = now();
  if (done < total && t - bar->lastDraw < kRedrawSeconds) return;
  bar->lastDraw = t;
  // Counts finished frames plus the share of this one: frame 1 of 4 at 50 of 100 rows gives 1.5 /
  // 4 = 0.375, so 11 of 30 marks and 37%. After 6 s that leaves 6 / 0.375 - 6 = 10 s.
  const double part = (frame + static_cast<double>(done) / total) / bar->frames;
  const int filled = static_cast<int>(part * kBarWidth);
  char line[kBarWidth + 1];
  for (int i = 0; i < kBarWidth; ++i) line[i] = i < filled ? '#' : '.';
  line[kBarWidth] = '\0';
  const double elapsed = t - bar->start;
  const double left = part > 0.01 ? elapsed / part - elapsed : 0;
  if (bar->frames > 1)
    std::fprintf(stderr, "\rframe %d/%d [%s] %3d%%  %.0f s left   ", frame + 1, bar->frames, line,
                 static_cast<int>(part * 100), left);
  else
    std::fprintf(stderr, "\r[%s] %3d%%  %.0f s left   ", line, static_cast<int>(part * 100), left);
  std::fflush(stderr);
}

void freeProgressBar(ProgressBar* bar) {
  if (bar->on) std::fprintf(stderr, "\r%*s\r", kBarWidth + 40, "");
  bar->on = false;
}
