#pragma once
#include <cstdint>

struct FilterKind;

// The "Scan line: n" report, every nLines output lines (0: none).
struct ProgressState {
  int32_t interval = 0;
};
void initProgress(ProgressState* progress, const char* text);
void rptProgress(const ProgressState* progress, int32_t line, int32_t total);
void freeProgress(const ProgressState* progress);

// Reports progress after an internal row: `done` rows of the internal height
// h processed, mapped to output lines by the vertical filter of the kind.
void rptInternalRow(const ProgressState* progress, int32_t done, int32_t internalHeight, const FilterKind* kind);
