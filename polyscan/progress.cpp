#include "polyscan/progress.h"

#include <cstdlib>

#include "runtime/error.h"

namespace {
struct ProgressState {
  int32_t interval = 0;
};
ProgressState gProgress;
}  // namespace

void initProgress(const char* text) { gProgress.interval = text == nullptr ? 0 : std::atoi(text); }

void rptProgress(int32_t line, int32_t total) {
  if (gProgress.interval == 0) return;
  if (line % gProgress.interval == 0 || line == total) Error("Scan line: %4d\r", line);
}

void freeProgress() {
  if (gProgress.interval != 0) Error("                 \r");
}

void rptInternalRow(int32_t done, int32_t internalHeight, int16_t filtertype) {
  int32_t left = internalHeight - done;
  // Internal rows per output line, and rows of the filter's lead-in.
  int32_t perLine = 1;
  int32_t leadIn = 0;
  switch (filtertype) {
    case 2: perLine = 2; leadIn = 1; break;
    case 3: perLine = 3; leadIn = 1; break;
    case 4: perLine = 4; leadIn = 3; break;
    default: rptProgress(done, internalHeight); return;
  }
  if (left % perLine != 0) return;
  int32_t line = (done - leadIn) / perLine;
  if (line > 0) rptProgress(line, (internalHeight - leadIn) / perLine);
}
