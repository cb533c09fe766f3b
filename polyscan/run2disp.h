#pragma once
#include <cstdint>

struct Frame;

// The display sink: fills the run on the window (row 0 at its bottom),
// clipped to the window's width; rows outside the window are ignored.
void run2Disp(Frame* frame, const uint8_t pixel[4], int32_t sink, int32_t x, int32_t row, int32_t count);
