#pragma once
#include <cstdint>

#include "polyscan/output_desc.h"

struct DispParams;
struct Frame;
struct Display;

// Sets the descriptor up for one frame: the raster from the display's
// window, the scan stages of the render flags, the run builder of the filter
// type with its row sets, and the sinks: the display when screenflag is set
// (colour mode, filter type 0), the image file `diskname` when diskflag is
// set (exits 11 when it cannot be created, 14 when it cannot be prepared).
void initOutputDesc(OutputDesc* od, const DispParams* params, int32_t renderFlags, Display* display,
                    const char* title);

// The same set-up without a display: a raster of xres x yres, every scan
// stage, the run builder of the filter type, rowSink as sink 0 (it gets
// the runs in raster order, top row first) and, when diskName is not null,
// the image file as sink 1.
void initRowOutputDesc(OutputDesc* od, int32_t xres, int32_t yres, int16_t filterType, SinkFn rowSink,
                       const char* diskName, const char* title);

// Ends the frame's output: background for the rows not reached, the last
// run written and the image file completed and closed (exits 14 when that
// fails), the row sets freed, the display let go.
void cleanOutputDesc(Frame* frame);

// The row sets of the descriptor's filter kind, and their release.
void allocRowSets(OutputDesc* od);
void freeRowSets(OutputDesc* od);
