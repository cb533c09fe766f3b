#pragma once
#include <cstdint>

struct Band;
struct Frame;

// The scan loop on several threads: the raster is cut into horizontal slabs
// of output rows, one frame of its own per slab, each drawing the internal
// rows its output rows need. The frame that read the scene keeps it; the
// slabs borrow it. Every slab enters the edges filed above its rows and
// computes where they stand on its first row, exactly as one thread's would
// after stepping them there, and pairs, sweeps, shades and builds runs only
// for its own rows. The runs go to the
// frame's sinks in raster order, so the output is byte for byte the one
// thread's. Progress is reported and the keyboard polled by the calling
// thread, and so are the messages: each slab keeps its own, and the calling
// thread prints them in raster order between the progress lines. An exit in
// a slab (a fatal error) stops the slabs after it; once the slabs before it
// are through, the calling thread prints its messages and exits with its
// code, as one thread would. A slab that ran out of memory on a thread of
// its own is rendered again, with the rest, by the calling thread alone.
// Fewer rows than threads: a slab per row. Threads the system cannot start
// mean fewer threads, down to the calling thread alone.
// The frame's options give the threads, the progress text and the row
// range: with rowCount > 0 only the picture's rows [firstRow, firstRow +
// rowCount) (top row 0) are drawn, cut into slabs the same way, and only
// they reach the sinks, each byte as in the whole picture; the progress
// counts their rows. A slab writes its rows to the memory sink itself; the
// other sinks get its runs from the calling thread.
void aascanSlabs(Frame* frame, int32_t* progFreed);

// What a scan loop did: internal rows it went through, rows it paired into
// spans, and active edges it stepped from one row to the next, summed over
// the slabs. Measures of work that do not depend on the machine.
struct ScanWork {
  int64_t rowsScanned = 0, rowsPaired = 0, edgeLines = 0;
};

// Tests: after n more thread starts, starting a thread fails as it does when
// the system has no room for one (n < 0: no limit).
void limitSlabThreadStarts(int32_t n);
// Tests: the next n slabs that start on threads of their own run out of
// memory at their first row.
void failSlabsOnMemory(int32_t n);
// Tests: called on every row a frame pairs, once its edges have entered,
// with the slab (-1: the scan loop on one thread), the row and the active
// edges, on the thread that renders it; null stops it.
using RowEdgesHook = void (*)(int32_t slab, int32_t row, const Band* active, void* arg);
void watchRowEdges(RowEdgesHook hook, void* arg);
// The scan loops call it.
void reportRowEdges(int32_t slab, int32_t row, const Band* active);
