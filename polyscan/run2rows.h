#pragma once
#include <cstddef>
#include <cstdint>

struct Frame;

// The memory sink of the rendering interface: pixels in rows, top row first.
// The runs of a frame arrive in raster order and cover each of its pixels
// once, so each goes where the last ended. A frame that draws a slab of
// another's rows writes them through a sink of its own that starts at the
// slab's first row.
struct RowSink {
  uint8_t* pixels = nullptr;
  size_t at = 0, total = 0;  // in pixels
  int32_t width = 0;
  int32_t rowsDone = 0, height = 0;
  // Called as rows complete, with the rows done and the total (or null).
  void (*onRow)(int32_t done, int32_t total, void* arg) = nullptr;
  void* arg = nullptr;
};

// The sink: count pixels of one colour to the frame's rowSink.
void run2Rows(Frame* frame, const uint8_t pixel[4], int32_t sink, int32_t x, int32_t row, int32_t count);
