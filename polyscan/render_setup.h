#pragma once
#include <cstdint>

struct DispParams;
struct Display;
struct Frame;

// Builds the renderer's objects: the output descriptor for the display's
// window and the options, the attribute types, and the frame for it. Each
// step is time-stamped.
Frame* initRender(const DispParams* params, int32_t renderFlags, bool quitOnKey, Display* display,
                  const char* title);

// Finishes and closes the sinks, then tears down what initRender built and
// lets go of the display (*display becomes null).
void freeRender(Frame* frame, Display** display);
