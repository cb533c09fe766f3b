#include "polyscan/poly_id.h"

#include "scene/trunc_float.h"

void initGlobalPolyID(GlobalPolyID* ids) { *ids = GlobalPolyID{}; }

void bumpGlobalPolyID(GlobalPolyID* ids, int16_t count) {
  if (count <= 0) return;
  ids->currOffset = ids->nextID;
  ids->nextID = wrapAdd(ids->nextID, count);  // a file of many bump counts wraps, as 32 bits do
}

int32_t getCurrPolyIdOffset(const GlobalPolyID* ids) { return ids->currOffset; }
