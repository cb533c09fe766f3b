#pragma once
#include <cstdint>

struct DispParams;
struct Display;
struct Frame;
struct RenderOptions;

// Builds the renderer's objects: the output descriptor for the display's
// window and the options, the attribute types, and the frame for it (the
// screen's physical size from the parameters). Each step is time-stamped.
Frame* initRender(const DispParams* params, const RenderOptions& options, Display* display);

// Finishes and closes the sinks, then tears down what initRender built and
// lets go of the display (*display becomes null).
void freeRender(Frame* frame, Display** display);
