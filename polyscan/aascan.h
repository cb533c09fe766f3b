#pragma once
#include <cstdint>

struct Frame;

// Renders the frame: every internal row from the top down, each stepping
// the active edges, letting the filed edges enter and pairing them into
// spans for the visibility sweep. *progFreed is 0 while the progress line
// may show, and 1 once it is cleared.
void aascan(Frame* frame, const char* progressText, int32_t* progFreed);
