#include <cstring>

#include "litbake/facet_shade.h"
#include "litbake/vert_values.h"
#include "litbake/vertex_colour.h"
#include "runtime/memory.h"

void cinterpShade(PolyList* pl, RTLightList* lights, Dictionary* tables, int parallel, uint8_t* marks) {
  AttrList* al = pl->attrList;
  VertList* vl = pl->vertList;
  // The shaders are cached in the input list across polygon lists, but the
  // run-time lights are this list's: each is initialised again here.
  const uint32_t numAttrs = static_cast<uint32_t>(al->numAttrs > 0 ? al->numAttrs : 1);
  auto* done = static_cast<uint8_t*>(getBytes(numAttrs));
  std::memset(done, 0, numAttrs);
  for (int i = 0; i < pl->numPolys; ++i) {
    const PolyRec& p = pl->polys[i];
    Shader* shader = polygonShaderObject(al, pl->facetArray, p.attrIndex);
    if (shader == nullptr || (shader->flags & CINTERP) == 0) continue;
    initShaderOnce(shader, parallel, lights, tables, done, resolveAttrIndex(pl->facetArray, p.attrIndex));
    // Every entry, the closing one too: in a SimplePolys list it is a vertex
    // of its own, which the renderer reads along the last edge. A repeated
    // vertex number has had its mark cleared and is coloured once.
    for (int k = 0; k < p.vertCnt; ++k) {
      const int v = polyVertex(pl, p, k);
      if (marks[v] == 0) continue;
      marks[v] = 0;
      uint8_t colour[4];
      vertexColour(shader, vl, v, colour);
      setVar(vl, v, 2, colour[0]);
      setVar(vl, v, 3, colour[1]);
      setVar(vl, v, 5, colour[2]);
      setVar(vl, v, 6, colour[3]);
    }
  }
  freeBytes(done);
}
