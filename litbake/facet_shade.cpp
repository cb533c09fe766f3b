/*
 * Bakes lighting into one facet record per polygon. facetShade puts a fresh copy of the attribute
 * list in place, sizes a new facet array with the help of countFacets, fills it and points each
 * shaded polygon at its record. A record holds either averaged shader variables or one averaged
 * colour. The previous facet array must stay alive throughout, because polygons not yet reached
 * still find their shaders through it.
 */
#include <cstring>

#include "litbake/desc_fields.h"
#include "litbake/facet_shade.h"
#include "litbake/pre_shade.h"
#include "litbake/vert_values.h"
#include "litbake/vertex_colour.h"
#include "runtime/error.h"
#include "runtime/exit.h"
#include "runtime/memory.h"
#include "shading/num_shader_vars.h"
#include "shading/table.h"

namespace {
inline constexpr int kFlatID = 1, kGourID = 2, kPhongID = 3, kMetalID = 4, kEnvID = 5;
inline constexpr int kFacetValues = 7;
inline constexpr int kMaxAveraged = 3 + 4;  // slots 2, 3, 5 and at most 6 to 9

// Bytes released on every way out of a shading step.
class Scratch {
 public:
  // At least one byte is requested, so a count of zero still gives valid memory. The bytes start
  // at zero, which the users read as "not set".
  explicit Scratch(int count) : n_(static_cast<uint32_t>(count > 0 ? count : 1)) {
    p_ = static_cast<uint8_t*>(getBytes(n_));
    std::memset(p_, 0, n_);
  }
  ~Scratch() { freeBytes(p_); }
  // A copy would free the same bytes a second time.
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  uint8_t* get() { return p_; }

 private:
  uint32_t n_;
  uint8_t* p_;
};

// Averages of slots 2, 3, 5, 6, ... over the polygon's distinct vertices,
// summed in 16 bits as the facet record holds them.
void facetValues(const PolyList* pl, const PolyRec& p, int id, int32_t count, int16_t values[kFacetValues]) {
  static constexpr int kFirstSlots[3] = {2, 3, 5};
  int slots[kMaxAveraged];
  int nSlots = 0;
  for (int s : kFirstSlots) slots[nSlots++] = s;
  // Slot 4 is left out. A count of 8 gives slots 2, 3, 5, 6 and 7.
  for (int s = 6; s < count && nSlots < kMaxAveraged; ++s) slots[nSlots++] = s;
  int16_t acc[kMaxAveraged] = {};
  // The last entry closes the polygon, so a triangle has a vertCnt of 4 and is averaged over 3
  // vertices.
  const int verts = p.vertCnt - 1;
  for (int k = 0; k < verts; ++k) {
    const int v = polyVertex(pl, p, k);
    for (int j = 0; j < nSlots; ++j)
      acc[j] = static_cast<int16_t>(acc[j] + truncToInt(getVar(pl->vertList, v, slots[j])));
  }
  int16_t a[kMaxAveraged] = {};
  // Division drops the fraction: 100, 101 and 101 add up to 302 and give 100. With no vertices the
  // averages stay 0.
  for (int j = 0; j < nSlots && verts > 0; ++j) a[j] = static_cast<int16_t>(acc[j] / verts);
  std::memset(values, 0, kFacetValues * sizeof(int16_t));
  // The place of the values depends on the shader: kGourID fills 0 to 2, kPhongID 0 to 5, and
  // kMetalID puts its four averages at 3 to 6. What is not filled stays 0.
  if (id == kGourID) {
    for (int j = 0; j < 3; ++j) values[j] = a[j];
  } else if (id == kPhongID) {
    for (int j = 0; j < 6; ++j) values[j] = a[j];
  } else if (id == kMetalID) {
    for (int j = 0; j < 4; ++j) values[3 + j] = a[j];
  }
}

// Shades each vertex first and then averages the results, channel by channel. A polygon without
// vertices gets 0 in all four.
void facetColour(Shader* shader, const PolyList* pl, const PolyRec& p, uint8_t colour[4]) {
  int16_t acc[4] = {};
  const int verts = p.vertCnt - 1;
  for (int k = 0; k < verts; ++k) {
    uint8_t c[4];
    vertexColour(shader, pl->vertList, polyVertex(pl, p, k), c);
    for (int j = 0; j < 4; ++j) acc[j] = static_cast<int16_t>(acc[j] + c[j]);
  }
  for (int j = 0; j < 4; ++j) colour[j] = verts > 0 ? static_cast<uint8_t>(acc[j] / verts) : 0;
}
}  // namespace

void countFacets(PolyList* pl, int* count, int* anyTextured, uint8_t* flags) {
  AttrList* al = pl->attrList;
  *count = 0;
  *anyTextured = 0;
  for (int i = 0; i < pl->numPolys; ++i) {
    flags[i] = 0;
    const AttrDesc* d = getDescByIndex(al, pl->facetArray, pl->polys[i].attrIndex);
    bool open = false;
    // Links can form a loop, and the limit on steps is what ends the walk then.
    for (int steps = 0; d != nullptr && steps <= al->numAttrs; ++steps) {
      if (isShaderDesc(d) && (sdShaderFlags(d) & FACET)) {
        ++*count;
        open = true;
      } else if (open && isTextureDesc(d, TU_TEXTURE)) {
        flags[i] = 1;
        *anyTextured = 1;
        break;
      }
      if (!descHasLink(descType(d))) break;
      const int next = descLink(d);
      if (next < 0 || next >= al->numAttrs) break;
      d = al->entries[next].desc;
    }
  }
}

void facetShade(PolyList* pl, RTLightList* lights, Dictionary* tables, int parallel, int allFacets, int facetVars) {
  if (convVertList(pl->vertList, VL_FLOAT) != 0) return;
  // Fresh shader objects, initialised for this list's lights.
  AttrList* copy = dupAttrList(pl->attrList);
  if (copy == nullptr) return;
  // The copy is made and referenced before the old list is released, since that release may free
  // the old one.
  takeRef(copy);
  releaseRef(pl->attrList);
  pl->attrList = copy;

  Scratch textured(pl->numPolys);
  int n = 0, anyTextured = 0;
  if (allFacets)
    n = pl->numPolys;
  else
    countFacets(pl, &n, &anyTextured, textured.get());
  if (n <= 0) return;
  // One entry size serves the whole array, so a single textured facet is enough to choose the
  // entries with variables for all. With allFacets each record is a colour.
  const bool varsEntries = !allFacets && (facetVars || anyTextured);
  HomArray* facets = newHomArray(static_cast<int16_t>(n), varsEntries ? kFacetVarsEntryBytes : kFacetColorEntryBytes,
                                 HA_FACETARRAY, 0);
  if (facets == nullptr) return;
  if (facets->data != nullptr) std::memset(facets->data, 0, facets->total);
  // The polygons' old links still lead through the array read with them.
  Ref<HomArray> old(pl->facetArray);
  takeRef(facets);
  if (pl->facetArray != nullptr) releaseRef(pl->facetArray);
  pl->facetArray = facets;

  Scratch done(copy->numAttrs);
  int k = 0;
  // The array has n entries, and the test on k keeps the writes inside it.
  for (int i = 0; i < pl->numPolys && k < n; ++i) {
    PolyRec& p = pl->polys[i];
    Shader* shader = polygonShaderObject(copy, old.get(), p.attrIndex);
    if (shader == nullptr || !(allFacets || (shader->flags & FACET))) continue;
    // Resolved through the old array, and before attrIndex is overwritten below.
    const int index = resolveAttrIndex(old.get(), p.attrIndex);
    initShaderOnce(shader, parallel, lights, tables, done.get(), index);
    uint8_t* e = HAEntryPtr(facets, k);
    const int id = shader->shaderID;
    // Shaders with kFlatID or kEnvID get a colour even in an array sized for variables.
    if (!allFacets && (facetVars || textured.get()[i]) && id != kFlatID && id != kEnvID) {
      int32_t count = 0;
      if (getNumShaderVars_psh(id, &count) != 0) {
        Error("facetShader: Illegal shader type (%d)\n", id);
        ourExit(kShaderErrorExit);
      }
      int16_t values[kFacetValues];
      facetValues(pl, p, id, count, values);
      for (int j = 0; j < kFacetValues; ++j) le::storeI16(e, facet_at::values + 2 * j, values[j]);
      le::storeI16(e, facet_at::facetKind, FACET_VARS);
    } else {
      uint8_t colour[4];
      facetColour(shader, pl, p, colour);
      for (int j = 0; j < 4; ++j) le::storeU8(e, facet_at::colour + j, colour[j]);
      le::storeI16(e, facet_at::facetKind, FACET_COLOR);
    }
    le::storeI16(e, facet_at::attrIndex, static_cast<int16_t>(index));
    // Record k is stored as -(k + 2): record 0 becomes -2 and record 1 becomes -3, so -1 is never
    // produced. The record itself keeps the resolved index, which still leads to the shader.
    p.attrIndex = static_cast<int16_t>(-(k + 2));
    ++k;
  }
}
