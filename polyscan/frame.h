#pragma once
#include <cstdint>

#include "polyscan/slabs.h"
#include "polyscan/bld_scn.h"
#include "polyscan/draw_spans.h"
#include "polyscan/poly_id.h"
#include "polyscan/poly_intake.h"
#include "polyscan/progress.h"
#include "polyscan/render_pools.h"
#include "polyscan/run2disk.h"
#include "polyscan/run_build.h"
#include "polyscan/shadow_stack.h"
#include "polyscan/visibility.h"
#include "shading/shade_frame.h"

struct OutputDesc;
struct Skeleton;

// Everything one frame needs, from the intake of its polygons to the last
// run written: made by newFrame, freed by freeFrame, and handed to every
// stage. Two frames share nothing they change.
struct Frame {
  OutputDesc* od = nullptr;      // one reference
  Skeleton* skeleton = nullptr;  // one reference
  RenderPools pools;             // every edge, Y-sort element, span and edge entry
  IntakeState intake;
  GlobalPolyID polyID;
  SweepState sweep;
  PieceState pieces;
  RowBuildState row;
  RunBuildState build;
  MergeState merge;
  DiskSinkState disk;
  ShadowStack shadow;
  ShadeFrame shade;  // holds the table dictionary
  ProgressState progress;
  void* rowSink = nullptr;  // the memory sink's target, for the rendering interface
  // The internal rows the frame draws, top first: all of them, or a slab's.
  int32_t topRow = 0, bottomRow = 0;
  int32_t reportTop = 0;  // the rows at and below it report what they find (neighbouring slabs share rows)
  struct SlabOutput* slabOut = nullptr;  // a slab's runs, kept for the sinks (null: straight to sinkFrame's)
  Frame* sinkFrame = nullptr;            // a slab's: the frame whose sinks get its runs
  ScanWork work;  // what its scan loop did
};

// A frame for the descriptor's raster (od already set up): the pools, the
// skeleton (view port, bands, Y-sort list), the default clipping record for
// a screen of the given physical size, the shadow stack, the table
// dictionary and the per-line interrupt check when quitOnKey is set.
Frame* newFrame(OutputDesc* od, float screenxsize, float screenysize, bool quitOnKey);
// Frees the frame in the renderer's tear-down order, each step stamped: the
// descriptor reference, the shadow stack, then `between` (a program-wide
// step, or null), the skeleton with every edge still active, the pools and
// the table dictionary.
void freeFrame(Frame* frame, void (*between)() = nullptr);

// Fills the shading context from the skeleton once the scene is read: the
// projection, eye values, view rotation and lights.
void prepareShading(Frame* frame);
