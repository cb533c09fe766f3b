/*
 * Chooses one shader for each vertex from the polygons that use it. Indexed polygons can share
 * vertices, so their choices are merged and conflicts reported, while the other polygon type
 * simply assigns. Vertices without a polygon keep the zero they started with.
 */
#include <cstring>

#include "litbake/pre_shade.h"
#include "litbake/vert_values.h"
#include "runtime/error.h"
#include "runtime/exit.h"
#include "shading/shader.h"
#include "shading/shader_desc.h"
#include "shading/shader_names.h"

namespace {
inline constexpr uint8_t kFlatID = 1;

const AttrDesc* polygonShader(PolyList* pl, const PolyRec& p) {
  // A negative attrIndex may lead through the facet array to the real attribute.
  const AttrDesc* d = getDescByIndex(pl->attrList, pl->facetArray, p.attrIndex);
  if (d == nullptr || descType(d) != ATTR_SHADER) {  // null: a bad facet-array link
    Error("setShade: bad polygon attribute\n");
    ourExit(kShaderErrorExit);
  }
  return d;
}

// Separate descriptors with equal bytes count as the same shader, so they raise no collision
// message.
bool sameDesc(const AttrDesc* a, const AttrDesc* b) {
  return a == b || (descLength(a) == descLength(b) &&
                    std::memcmp(descBytes(a), descBytes(b), static_cast<size_t>(descLength(a))) == 0);
}

// A vertex shared by polygons of different shaders keeps its first shader,
// except that flat yields to any other.
void mergeShader(VertexShaders* vs, int v, const AttrDesc* d) {
  const uint8_t id = sdShaderID(d);
  const uint8_t cinterp = sdShaderFlags(d) & CINTERP;
  // Shader 1 then 2 gives 2, and 2 then 1 also gives 2 without a message. 2 then 3 keeps 2 and
  // reports a collision.
  if (vs->vertShader[v] == 0 || (vs->vertShader[v] == kFlatID && id != kFlatID)) {
    vs->vertShader[v] = id;
    vs->vertCinterp[v] = cinterp;
    vs->vertDesc[v] = d;
  } else if (vs->vertShader[v] == id) {
    // A differing descriptor matters only with CINTERP set. The first choice stays in either case.
    if (vs->vertCinterp[v] != cinterp || (cinterp != 0 && !sameDesc(vs->vertDesc[v], d)))
      Error("setShade: Shading cinterp collision at vertex %d\n", v);
  } else if (id != kFlatID) {
    Error("setShade: Shading type collision at vertex (%d) - (%s) (%s)\n", v, getShaderNameByID(vs->vertShader[v]),
          getShaderNameByID(id));
  }
}
}  // namespace

void assignVertShaders(PolyList* pl, VertexShaders* vs) {
  for (int i = 0; i < pl->numPolys; ++i) {
    const PolyRec& p = pl->polys[i];
    const AttrDesc* d = polygonShader(pl, p);
    for (int k = 0; k < p.vertCnt; ++k) {
      const int v = polyVertex(pl, p, k);
      if (pl->plType == PL_INDEX) {
        mergeShader(vs, v, d);
      } else {
        // Vertices are consecutive here, so nothing is merged; a later polygon would overwrite an
        // earlier choice.
        vs->vertShader[v] = sdShaderID(d);
        vs->vertCinterp[v] = sdShaderFlags(d) & CINTERP;
        vs->vertDesc[v] = d;
      }
    }
  }
}
