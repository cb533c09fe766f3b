#pragma once
#include <cstdint>

struct Frame;

// The scan loop on several threads: the raster is cut into horizontal bands
// of output rows, one frame of its own per band, each drawing the internal
// rows its output rows need. The frame that read the scene keeps it; the
// bands borrow it. Every band steps the edges from the top, so that its
// edges reach its first row exactly as one thread's would, and pairs,
// sweeps, shades and builds runs only for its own rows. The runs go to the
// frame's sinks in raster order, so the output is byte for byte the one
// thread's. Progress is reported and the keyboard polled by the calling
// thread. Fewer rows than threads: a band per row.
void aascanBands(Frame* frame, int32_t threads, const char* progressText, int32_t* progFreed);
