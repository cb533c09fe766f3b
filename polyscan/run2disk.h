#pragma once
#include <cstdint>

struct Frame;

// The disk sink: writes the picture as sbruns in arrival order (row by row
// from the top, x = 0 to W within a row), merging neighbouring runs of one
// colour within a row. x is not used. A write failure prints
// "run2disk: Error at scanline %d" and ends the program with 14. Row -1
// with count 0 flushes the pending run.
void run2Disk(Frame* frame, const uint8_t pixel[4], int32_t sink, int32_t x, int32_t row, int32_t count);

// The run not yet written.
struct DiskSinkState {
  int16_t row = -1;  // -1: none
  uint8_t colour[4] = {};
  int16_t count = 0;
};
