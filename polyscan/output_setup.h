#pragma once
#include <cstdint>

struct DispParams;
struct Display;
struct OutputDesc;

// Sets the descriptor up for one frame: the raster from the display's
// window, the scan stages of the render flags, the run builder of the filter
// type with its row sets, and the sinks: the display when screenflag is set
// (colour mode, filter type 0), the image file `diskname` when diskflag is
// set (exits 11 when it cannot be created, 14 when it cannot be prepared).
void initOutputDesc(OutputDesc* od, const DispParams* params, int32_t renderFlags, Display* display,
                    const char* title);

// Ends the frame: background for the rows not reached, the last run
// written and the image file completed and closed (exits 14 when that
// fails), the row sets freed, the display let go.
void cleanOutputDesc(OutputDesc* od);
