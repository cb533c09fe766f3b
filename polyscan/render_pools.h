#pragma once
#include <cstdint>

#include "runtime/block_mgr.h"
#include "shading/passive_edge.h"

// One pool of passive edges per variable count, made on first use; PENMgr
// is the pool of the last pickPEMgr.
struct PENPools {
  BlockMgr* mgrs[kMaxPENVars + 1] = {};
  BlockMgr* PENMgr = nullptr;
  int32_t firstCount = 0;
  int32_t nextCount = 0;
};

// The item pools of the scan conversion: every PEN and span comes from
// one of them (edge entries live in the Y-sort list's array, active edges
// in their bands' arrays).
struct RenderPools {
  BlockMgr* SpanMgr = nullptr;   // spans
  PENPools pen;
  // The edges hold counted references to their polygon lists and shaders;
  // a band's edges borrow them from the frame that read the scene.
  bool counted = true;
};

// Creates the span pool (and readies the passive-edge pools) with the
// chunk counts, time-stamping each unless told not to (a band's pools).
void initRenderPools(RenderPools* pools, int32_t firstCount, int32_t nextCount, bool stamped = true);
void freeRenderPools(RenderPools* pools, bool stamped = true);
// Every item of the pools free again, handed out as from fresh pools: for
// the next frame on a thread, once nothing of the last one is left.
void rewindRenderPools(RenderPools* pools);
