#pragma once
#include <cstdint>

// The "Scan line: n" report, every nLines output lines.
void initProgress(const char* text);
void rptProgress(int32_t line, int32_t total);
void freeProgress();

// Reports progress after an internal row: `done` rows of the internal height
// h processed, mapped to output lines by the vertical filter of the type.
void rptInternalRow(int32_t done, int32_t internalHeight, int16_t filtertype);
