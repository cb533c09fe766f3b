#pragma once
#include <cstdint>

struct OutputDesc;
struct Skeleton;

// The scan-conversion part of the renderer's set-up, once the output
// descriptor knows its raster: the skeleton for it (holding od), the default
// clipping information processed for that raster, the per-line interrupt
// check and the item pools. The screen's physical size is carried in the
// clipping record.
Skeleton* initRenderCore(OutputDesc* od, float screenxsize, float screenysize, int32_t quitOnKey);

// Frees the skeleton (and every edge still active), then the pools.
void freeRenderCore(Skeleton* skeleton);

struct DispParams;
struct Display;

// Builds the renderer's objects: the output descriptor for the display's
// window and the options, the attribute types, and the scan-conversion
// part above. Each step is time-stamped.
void initRender(const DispParams* params, Skeleton** skeleton, OutputDesc** od, int32_t renderFlags,
                int32_t quitOnKey, Display* display, const char* title);

// Finishes and closes the sinks, then tears down what initRender built and
// lets go of the display (*display becomes null).
void freeRender(Skeleton* skeleton, OutputDesc* od, Display** display);
