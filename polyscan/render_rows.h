#pragma once
#include <cstdint>
#include <vector>

struct Stream;

// One frame rendered from a packet stream into memory, for programs that
// run the renderer inside a longer pipeline.
struct RowRender {
  int32_t width = 0, height = 0;  // the picture, 1..32767 each way
  int16_t filterType = 2;
  const char* diskName = nullptr;  // also written as a native image file, or null
  const char* title = "";
  // Called as output rows complete: rows done so far and the total.
  void (*onRow)(int32_t done, int32_t total, void* arg) = nullptr;
  void* arg = nullptr;
};

// Builds the renderer's objects for the raster, reads the whole stream,
// runs the scan loop and tears everything down again: rgba receives
// width * height pixels of associated colour (r, g, b already weighted by
// alpha), top row first. Fatal errors end the program with the renderer's
// exit codes.
void renderPacketsToRows(Stream* packets, const RowRender& spec, std::vector<uint8_t>* rgba);
