#pragma once
#include <cstdint>

#include "runtime/block_mgr.h"

// The item pools of the scan conversion; every edge, Y-sort element, span
// and edge entry comes from one of them.
struct RenderPools {
  BlockMgr* ETMgr = nullptr;     // edge table items
  BlockMgr* YSEMgr = nullptr;    // Y-sort elements
  BlockMgr* SpanMgr = nullptr;   // spans
  BlockMgr* PEYSMMgr = nullptr;  // edge entries awaiting their first line
};
RenderPools& renderPools();

// Creates the four pools (and the passive-edge pools) with the chunk counts,
// time-stamping each.
void initRenderPools(int32_t firstCount, int32_t nextCount);
void freeRenderPools();
