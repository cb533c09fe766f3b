#pragma once
#include <cstdint>

// Polygon identifiers unique across all polygon lists of the frame. Each
// list reserves a block; its polygons' ids are relative to the block.
struct GlobalPolyID {
  int32_t currOffset = 1;  // first id of the block reserved last
  int32_t nextID = 1;      // first id not yet reserved
};

void initGlobalPolyID(GlobalPolyID* ids);
// A count of 0 or less reserves nothing.
void bumpGlobalPolyID(GlobalPolyID* ids, int16_t count);
int32_t getCurrPolyIdOffset(const GlobalPolyID* ids);
