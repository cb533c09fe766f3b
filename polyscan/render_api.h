#pragma once
// The renderer as a library: a scene of packets in, a picture out.
#include <cstdint>
#include <vector>

#include "polyscan/slabs.h"

struct DispParams;
struct Display;
struct Stream;

// Where the scene comes from: a packet file (path, "-" for standard input)
// or a stream that is already open (the renderer takes its own reference).
struct SceneInput {
  const char* path = nullptr;
  Stream* stream = nullptr;
  const char* matchString = nullptr;  // packet filter match (files only), or null
};

// Render flags.
inline constexpr int32_t RF_NO_SPANS = 1;    // -F: no spans from the edges
inline constexpr int32_t RF_VERBOSE = 4;     // -V: accepted, no effect
inline constexpr int32_t RF_NO_DRAW = 8;     // -X: spans swept but not drawn

// The filter type of a name or number of the filter kinds' table
// (display/filter_kinds.h); false for other texts.
bool filterTypeByName(const char* name, int16_t* filterType);

struct RenderOptions {
  int32_t width = 0, height = 0;  // the picture, 1..32767 each way (rows: ignored with a display)
  int16_t filterType = 2;
  int32_t renderFlags = 0;        // RF_NO_SPANS, RF_VERBOSE, RF_NO_DRAW
  bool quitOnKey = false;         // a key press ends the program with 9
  const char* progressText = nullptr;  // "Scan line: n" every n output lines, or null
  const char* title = "";
  const char* diskName = nullptr;  // rows: also written as a native image file, or null
  int32_t threads = 1;             // the scan loop in this many slabs at once (the output is the same)
  // Rows: only the picture's rows [firstRow, firstRow + rowCount), top row 0
  // (rowCount 0: every row). The frame draws the internal rows they need and
  // no others, and each of their bytes is the whole picture's; rgba receives
  // those rows alone, and the progress and onRow count them. No image file
  // is written for part of a picture (diskName is not used then).
  int32_t firstRow = 0, rowCount = 0;
  ScanWork* work = nullptr;  // rows: receives what the scan loop did, or null
  // Rows: called as output rows complete, with the rows done and the total.
  void (*onRow)(int32_t done, int32_t total, void* arg) = nullptr;
  void* arg = nullptr;
};

// One frame into memory: rgba receives width * height pixels (width *
// rowCount with a row range) of associated colour (r, g, b already weighted
// by alpha), top row first. Fatal errors end the program with the
// renderer's exit codes; a row range outside the picture ends it with 90.
void renderToRows(const SceneInput& scene, const RenderOptions& options, std::vector<uint8_t>* rgba);

// The same in three steps, for callers that read several scenes and render
// them at the same time: the scene is read into a frame of its own, the
// scan loop may then run on any thread (one thread per frame), and the
// frame is freed. Reading and freeing use the attribute types, which
// initRenderAttrTypes registers once for all frames (the tables and shaders,
// and the spot table loader; freeRenderAttrTypes lets go of them). The
// frame keeps a copy of the options; what they point to (texts, work, arg)
// and rgba must outlive it.
struct RowFrame;
void initRenderAttrTypes();
void freeRenderAttrTypes();
RowFrame* newRowFrame(const SceneInput& scene, const RenderOptions& options, std::vector<uint8_t>* rgba);
void renderRowFrame(RowFrame* frame);
void freeRowFrame(RowFrame* frame);

// One frame to the outputs the display parameters name (the display's
// window and the image file), as the polyscan program renders: the raster
// and the filter type are the parameters', the rest the options'. *progFreed
// is set once the progress line is cleared; *display is let go at the end
// and set to null.
void renderToDisplay(const SceneInput& scene, const RenderOptions& options, const DispParams& params,
                     Display** display, int32_t* progFreed);
