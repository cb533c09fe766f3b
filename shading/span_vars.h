#pragma once
#include <cstdint>

#include "shading/span.h"

// Turns the whole-span differences of the variables into steps per pixel
// (0x10000 of x); spans of a quarter pixel or less get zero steps.
void setDeltas(Span* span, uint16_t varMask);

// Places cur at x from start, so no stepping error accumulates at the
// pixels positioned this way. The first call on a span computes its steps
// and, with textures, its footprint.
void adjustVars(Span* span, uint16_t varMask, Fix1616 x);
