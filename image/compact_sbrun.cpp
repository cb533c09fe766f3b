/*
 * Merges neighbouring runs of equal colour in place: cur marks the last kept run and stays behind
 * i, so no unread run is overwritten.
 */
#include "image/image.h"

void compactsbrun(SbRun* runs, int32_t* count) {
  if (*count <= 1) return;
  SbRun* cur = runs;
  for (int32_t i = 1; i < *count; ++i) {
    const SbRun& next = runs[i];
    if (next.r == cur->r && next.g == cur->g && next.b == cur->b && next.a == cur->a) {
      cur->count = static_cast<int16_t>(cur->count + next.count);  // 16-bit sum, as stored
    } else {
      *++cur = next;
    }
  }
  *count = static_cast<int32_t>(cur - runs + 1);
}
