/*
 * Narrows each vertex to p values by joining its front and its last extra values, dropping what
 * lies between, and swaps the new list into the polygon list.
 */
#include <cstring>

#include "litbake/pre_shade.h"
#include "runtime/error.h"

int packVertexList(PolyList* pl, int p, int extra) {
  const VertList* vl = pl->vertList;
  VertList* packed = newVertList(vl->numVerts, static_cast<int16_t>(p), vl->varSize, vl->varType, vl->flags);
  if (packed == nullptr) return 1;
  const size_t size = static_cast<size_t>(vl->varSize);
  // With 11 values, p = 8 and extra = 2, values 0 to 5 and 9 to 10 are kept.
  const size_t head = static_cast<size_t>(p - extra) * size;
  const size_t tail = static_cast<size_t>(extra) * size;
  for (int v = 0; v < vl->numVerts; ++v) {
    const uint8_t* from = vl->data + static_cast<size_t>(v) * vl->numVars * size;
    uint8_t* to = packed->data + static_cast<size_t>(v) * p * size;
    std::memcpy(to, from, head);
    std::memcpy(to + head, from + static_cast<size_t>(vl->numVars) * size - tail, tail);
  }
  std::memcpy(packed->aux, vl->aux, sizeof packed->aux);
  takeRef(packed);
  // This may free the old list, so vl must not be read from here on.
  releaseRef(pl->vertList);
  pl->vertList = packed;
  return 0;
}
