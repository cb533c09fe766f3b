#pragma once
#include <cstdint>

struct Band;
struct Frame;

// The scan loop on several threads: the raster is cut into horizontal bands
// of output rows, one frame of its own per band, each drawing the internal
// rows its output rows need. The frame that read the scene keeps it; the
// bands borrow it. Every band steps the edges from the top, so that its
// edges reach its first row exactly as one thread's would, and pairs,
// sweeps, shades and builds runs only for its own rows. The runs go to the
// frame's sinks in raster order, so the output is byte for byte the one
// thread's. Progress is reported and the keyboard polled by the calling
// thread, and so are the messages: each band keeps its own, and the calling
// thread prints them in raster order between the progress lines. An exit in
// a band (a fatal error) stops the bands after it; once the bands before it
// are through, the calling thread prints its messages and exits with its
// code, as one thread would. A band that ran out of memory on a thread of
// its own is rendered again, with the rest, by the calling thread alone.
// Fewer rows than threads: a band per row. Threads the system cannot start
// mean fewer threads, down to the calling thread alone.
void aascanBands(Frame* frame, int32_t threads, const char* progressText, int32_t* progFreed);

// Tests: after n more thread starts, starting a thread fails as it does when
// the system has no room for one (n < 0: no limit).
void limitBandThreadStarts(int32_t n);
// Tests: the next n bands that start on threads of their own run out of
// memory at their first row.
void failBandsOnMemory(int32_t n);
// Tests: called on every row a frame pairs, once its edges have entered,
// with the band (-1: the scan loop on one thread), the row and the active
// edges, on the thread that renders it; null stops it.
using RowEdgesHook = void (*)(int32_t band, int32_t row, const Band* active, void* arg);
void watchRowEdges(RowEdgesHook hook, void* arg);
// The scan loops call it.
void reportRowEdges(int32_t band, int32_t row, const Band* active);
