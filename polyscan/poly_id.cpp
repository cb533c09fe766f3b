#include "polyscan/poly_id.h"

#include "polyscan/trunc_float.h"

GlobalPolyID& globalPolyID() {
  static GlobalPolyID state;
  return state;
}

void initGlobalPolyID() { globalPolyID() = GlobalPolyID{}; }

void bumpGlobalPolyID(int16_t count) {
  GlobalPolyID& g = globalPolyID();
  if (count <= 0) return;
  g.currOffset = g.nextID;
  g.nextID = wrapAdd(g.nextID, count);  // a file of many bump counts wraps, as 32 bits do
}

int32_t getCurrPolyIdOffset() { return globalPolyID().currOffset; }
