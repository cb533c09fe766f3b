#pragma once
#include <cstdint>

struct OutputDesc;
struct Skeleton;

// Renders the frame: every internal row from the top down, each stepping
// the active edges, letting the filed edges enter and pairing them into
// spans for the visibility sweep. Sets *progFreed once the progress line
// is cleared.
void aascan(Skeleton* skeleton, OutputDesc* od, const char* progressText, int32_t* progFreed, int16_t filterType);
