/*
 * Prints a scan line counter that overwrites itself through a carriage return, converting internal
 * rows to output lines first where a filter needs several rows per line.
 */
#include "polyscan/progress.h"

#include <cstdlib>

#include "display/filter_kinds.h"
#include "runtime/error.h"

void initProgress(ProgressState* progress, const char* text) {
  progress->interval = text == nullptr ? 0 : std::atoi(text);
}

void rptProgress(const ProgressState* progress, int32_t line, int32_t total) {
  if (progress->interval == 0) return;
  if (line % progress->interval == 0 || line == total) Error("Scan line: %4d\r", line);
}

void freeProgress(const ProgressState* progress) {
  if (progress->interval != 0) Error("                 \r");
}

void rptInternalRow(const ProgressState* progress, int32_t done, int32_t internalHeight, const FilterKind* kind) {
  // Internal rows per output line, and rows of the filter's lead-in.
  const int32_t perLine = kind->rowsPerLine;
  const int32_t leadIn = kind->extraRows;
  if (perLine == 1 && leadIn == 0) {
    rptProgress(progress, done, internalHeight);
    return;
  }
  if ((internalHeight - done) % perLine != 0) return;
  const int32_t line = (done - leadIn) / perLine;
  if (line > 0) rptProgress(progress, line, (internalHeight - leadIn) / perLine);
}
