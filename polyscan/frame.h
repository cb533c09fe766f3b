#pragma once
#include <cstdint>

#include "polyscan/slabs.h"
#include "polyscan/bld_scn.h"
#include "polyscan/draw_spans.h"
#include "polyscan/output_desc.h"
#include "polyscan/poly_id.h"
#include "polyscan/poly_intake.h"
#include "polyscan/progress.h"
#include "polyscan/render_api.h"
#include "polyscan/render_pools.h"
#include "polyscan/run2disk.h"
#include "polyscan/run_build.h"
#include "polyscan/shadow_stack.h"
#include "polyscan/visibility.h"
#include "shading/shade_frame.h"

struct OutputDesc;
struct SharedShading;
struct Skeleton;

// Everything one frame needs, from the intake of its polygons to the last
// run written: made by newFrame, freed by freeFrame, and handed to every
// stage. Two frames share nothing they change.
struct Frame {
  // What it draws: width, height and filterType those of the raster (the
  // descriptor's), the flags, the threads and the row range.
  RenderOptions options;
  OutputDesc* od = nullptr;      // one reference
  Skeleton* skeleton = nullptr;  // one reference
  const Frame* lender = nullptr;  // the frame whose scene it draws part of, or null: the scene is its own
  RenderPools pools;             // every edge, Y-sort element, span and edge entry
  RenderPools* poolsHome = nullptr;  // where the pools go back to when the frame is freed, or null: freed
  IntakeState intake;
  GlobalPolyID polyID;
  SweepState sweep;
  PieceState pieces;
  RowBuildState row;
  RunBuildState build;
  MergeState merge;
  DiskSinkState disk;
  ShadowStack shadow;
  ShadeFrame shade;  // holds the table dictionary (a borrowing frame: the lender's)
  ProgressState progress;
  struct RowSink* rowSink = nullptr;  // the memory sink's target, for the rendering interface
  // The internal rows the frame draws, top first: all of them, or a slab's.
  int32_t topRow = 0, bottomRow = 0;
  int32_t reportTop = 0;  // the rows at and below it report what they find (neighbouring slabs share rows)
  struct SlabOutput* slabOut = nullptr;  // a slab's runs, kept for the sinks (null: straight to sinkFrame's)
  Frame* sinkFrame = nullptr;            // a slab's: the frame whose sinks get its runs
  ScanWork work;  // what its scan loop did
};

// Where a frame's scene comes from. Its own: read into the frame once it is
// made, clipped by default for a screen of the given physical size. Or
// borrowed from the lender, the frame that read it (its clipping record,
// eye, lights and tables), to draw the internal rows topRow down to
// bottomRow of the lender's picture.
struct FrameScene {
  float screenXSize = 1.0f, screenYSize = 1.0f;  // its own
  Frame* lender = nullptr;  // its sinks get the runs
  SharedShading* shared = nullptr;  // borrowed: the lender's shading, shared by every borrower
  // Borrowed: takes the runs in place of each sink of the lender's, but
  // for the memory sink when writesRows is set: the frame then writes its
  // rows there itself, through a rowSink of its own.
  SinkFn handOff = nullptr;
  bool writesRows = false;
  int32_t topRow = 0, bottomRow = 0, reportTop = 0;  // borrowed
  // Borrowed: pools the frame takes over, rewound, and gives back when it is
  // freed (those of the thread's last frame, or empty: made for it), or null.
  RenderPools* pools = nullptr;
};

// A frame for the options. With a scene of its own: od is the descriptor
// set up for them (the frame takes a reference), and the frame gets its
// pools, the skeleton (view port, bands, Y-sort list), the default clipping
// record, the shadow stack, the table dictionary and, with quitOnKey, the
// per-line interrupt check. Borrowing, od is null: the frame gets a
// descriptor of its own with the lender's raster and stages, set up the
// same way from the lender's options, its own pools (counting no
// references: the lender's edges hold them) and skeleton, and copies of the
// lender's shaders and lights; the lender polls the keyboard.
Frame* newFrame(OutputDesc* od, const RenderOptions& options, const FrameScene& scene);
// Frees the frame in the renderer's tear-down order, each step stamped: the
// descriptor reference, the shadow stack, then `between` (a program-wide
// step, or null), the skeleton with every edge still active, the pools and
// the table dictionary. A borrowing frame lets go of what it borrowed
// without freeing it, unstamped.
void freeFrame(Frame* frame, void (*between)() = nullptr);

// Fills the shading context from the skeleton once the scene is read: the
// projection, eye values, view rotation and lights.
void prepareShading(Frame* frame);
