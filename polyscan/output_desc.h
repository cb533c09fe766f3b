#pragma once
#include <cstdint>

#include "shading/pixel_shade.h"
#include "platform/temp_file.h"
#include "runtime/object.h"

struct FilterKind;
struct Frame;
struct Span;
struct OutputDesc;

// The per-line stages, chosen once when the descriptor is set up; each gets
// the frame it works for.
using SpanStageFn = void (*)(Frame* frame);
using VisStageFn = void (*)(Frame* frame, Span* span);
using FlushStageFn = void (*)(Frame* frame);
using DrawStageFn = void (*)(Frame* frame, Span* list, Fix1616 x0, Fix1616 x1);
// One piece of an internal row, [x0, x1) in 16.16.
using RunStageFn = void (*)(Frame* frame, const PixelShade* piece, int32_t row, Fix1616 x0, Fix1616 x1);
// count pixels of one colour at (x, row) for sink number `sink`.
using SinkFn = void (*)(Frame* frame, const uint8_t pixel[4], int32_t sink, int32_t x, int32_t row,
                        int32_t count);

inline constexpr int kNumSinks = 15;
inline constexpr int kNumRowBufs = 10;
inline constexpr int kNumWideBufs = 5;

// Ties the pipeline together: raster size, the per-line stages, the sinks.
struct OutputDesc : Object {
  uint16_t width;   // W, raster width in pixels
  int32_t height;   // internal raster height: more than the image's for the vertical filters
  int16_t xMin, yMin;
  int16_t xMax, yMax;
  int16_t filterType;
  const FilterKind* kind;  // of filterType
  SpanStageFn spanMth;    // recons, or nothing under -F
  VisStageFn visMth;      // visWiz
  FlushStageFn flushMth;  // visFlush
  DrawStageFn drawMth;    // drawSpans, or nothing under -X
  RunStageFn runMth;      // the run builder of the filter type
  SinkFn sinkMths[kNumSinks];
  Object* sinkObjs[2];    // the display and the image
  int16_t* rowBufs[kNumRowBufs];
  // The box filters' row set: run lengths and r, g, b, a sums of up to 16
  // rows of coverage sums (255 * 256 * 16 needs more than 16 bits).
  int32_t* wideBufs[kNumWideBufs];
  // The image file while it is written: a temporary beside its final name,
  // renamed when the picture is complete.
  TempFile diskFile;
};

// The no-op of every slot a configuration leaves empty.
void NULL_RTN(Frame* frame);
void NULL_RTN(Frame* frame, Span* span);
void NULL_RTN(Frame* frame, Span* list, Fix1616 x0, Fix1616 x1);
void NULL_RTN(Frame* frame, const PixelShade* piece, int32_t row, Fix1616 x0, Fix1616 x1);
void NULL_RTN(Frame* frame, const uint8_t pixel[4], int32_t sink, int32_t x, int32_t row, int32_t count);

// A descriptor with every slot a no-op (count 0).
OutputDesc* newOutputDesc();

// Raster size and the scan stages: W and H from the window, the internal
// height of the filter type, span pairing unless render flag 1, drawing
// unless render flag 8. The run method and the sinks are left to the
// output set-up.
void setOutputStages(OutputDesc* od, int32_t xres, int32_t yres, const FilterKind* kind, int32_t renderFlags);

// Half an internal row in raster y units when the filter type samples the
// centres of its sub-rows (the raster moved down by it), else 0.
Fix1616 rasterYShift(const OutputDesc* od);
// Raster y is 16.16 in a signed 32-bit word: rasters of up to this many rows
// hold y as it is. A taller internal raster of up to kTopOriginRows rows
// holds every y relative to the row rasterYOrigin: y - origin then spans at
// most -32768 to 32767 rows.
inline constexpr int32_t kTopRasterRow = 32767;
inline constexpr int32_t kTopOriginRows = 65535;
// 0 for rasters of at most kTopRasterRow or of more than kTopOriginRows rows,
// else height - kTopRasterRow.
int32_t rasterYOrigin(const OutputDesc* od);
// The distance between scan lines in raster y units: kOne1616 (y in 16.16)
// up to kTopOriginRows rows; a taller raster holds y with fewer fraction
// bits, kOne1616 >> n for the least n that keeps its rows (and half a row
// more) inside the signed word.
Fix1616 rasterYStep(const OutputDesc* od);
// Tests: rasters of more than `rows` rows hold y in units of `step` (a power
// of two up to kOne1616, whose rows fit) as the tallest do; step 0 ends it.
void forceRasterYStep(int32_t rows, Fix1616 step);
// The most internal rows a raster is given: those of 32767 image rows at 16
// internal rows each (y then has 12 fraction bits).
inline constexpr int32_t kMaxRasterRows = 16 * 32767;

// Internal rows for `yres` image rows under the filter type.
int32_t internalHeight(int32_t yres, int16_t filterType);
