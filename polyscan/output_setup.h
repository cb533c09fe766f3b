#pragma once
#include <cstdint>

#include "polyscan/output_desc.h"

struct DispParams;
struct Frame;
struct Display;
struct RenderOptions;

// Sets the descriptor up for one frame: the raster from the display's
// window, the scan stages of the options' render flags, the run builder of
// the parameters' filter type with its row sets, and the sinks: the display
// when screenflag is set (colour mode, filter type 0), the image file
// `diskname` titled with the options' title when diskflag is set (exits 11
// when it cannot be created, 14 when it cannot be prepared).
void initOutputDesc(OutputDesc* od, const DispParams* params, const RenderOptions& options, Display* display);

// The same set-up without a display, all from the options: a raster of
// width x height, the scan stages of the render flags, the run builder of
// the filter type, rowSink as sink 0 (it gets the runs in raster order, top
// row first) and, when diskName is set and the options name the whole
// picture, the image file as sink 1.
void initRowOutputDesc(OutputDesc* od, const RenderOptions& options, SinkFn rowSink);

// The descriptor of a frame that draws part of the lender's picture: the
// same raster and stages, set up from the lender frame's options, row sets
// of its own, and handOff in place of each of the lender's sinks, but for
// the memory sink with writesRows: the frame writes its rows there itself.
void initLentOutputDesc(OutputDesc* od, const RenderOptions& options, const OutputDesc* lender, SinkFn handOff,
                        bool writesRows);

// Ends the frame's output: background for the rows not reached, the last
// run written and the image file completed and closed (exits 14 when that
// fails), the row sets freed, the display let go.
void cleanOutputDesc(Frame* frame);

// The row sets of the descriptor's filter kind, and their release.
void allocRowSets(OutputDesc* od);
void freeRowSets(OutputDesc* od);
