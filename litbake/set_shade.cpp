/*
 * Bakes the lighting of one polygon list and writes the list out. The shaders' value counts fix
 * the size of the new vertices; vertex lighting fills them, then the colour interpolation and
 * facet steps work on them through the polygon list. Order matters: vertices and lights are made
 * ready before the lighting, the new vertex list is installed before the facet steps, and packing
 * and the change of attribute list come just before writing. Lists that cannot or need not be
 * shaded go to the writer early.
 */
#include <cstring>

#include "litbake/facet_shade.h"
#include "litbake/pre_shade.h"
#include "runtime/error.h"
#include "runtime/exit.h"
#include "runtime/memory.h"
#include "scene/camera.h"
#include "scene/camera_packets.h"
#include "scene/light_list_packets.h"
#include "scene/poly_list_packets.h"
#include "scene/rt_light_list.h"
#include "shading/num_shader_vars.h"
#include "shading/shader.h"
#include "shading/shader_desc.h"

namespace {
inline constexpr int16_t kMinShadedVars = 6;  // room for a position and a normal

// Each maximum is taken on its own, so the three may come from different shaders.
struct FieldCounts {
  int32_t inMax = 0;     // values the shaders read per vertex
  int32_t outMax = 0;    // values they write for the renderer
  int32_t facetMax = 0;  // values the output shaders read
};

// A failed lookup ends the program, so a count that comes back belongs to a known shader.
int32_t shaderCount(int (*lookUp)(int, int32_t*), int id) {
  int32_t count = 0;
  if (lookUp(id, &count) != 0) {
    Error("setShade: illegal shaderID (%d)!\n", id);
    ourExit(kShaderErrorExit);
  }
  return count;
}

// Entry i of al is paired with entry i of facetList: a shader whose partner is missing or no
// shader ends the program, while other entries of al are skipped. Shaders reading 6 and 8 values
// and writing 9 and 7 give inMax 8 and outMax 9. Without shader entries all three stay 0.
FieldCounts fieldCounts(AttrList* al, AttrList* facetList) {
  FieldCounts c;
  for (int i = 0; i < al->numAttrs; ++i) {
    const AttrDesc* d = getDescByIndex(al, nullptr, i);
    if (d == nullptr || descType(d) != ATTR_SHADER) continue;
    const int id = sdShaderID(d);
    const int32_t in = shaderCount(getNumShaderVars, id);
    const int32_t out = shaderCount(getNumShaderVars_psh, id);
    const AttrDesc* f = getDescByIndex(facetList, nullptr, i);
    if (f == nullptr || descType(f) != ATTR_SHADER) {
      Error("facet attr list entry NOT SHADER!!\n");
      ourExit(kFacetNotShaderExit);
    }
    const int32_t facet = shaderCount(getNumShaderVars_psh, sdShaderID(f));
    if (in > c.inMax) c.inMax = in;
    if (out > c.outMax) c.outMax = out;
    if (facet > c.facetMax) c.facetMax = facet;
  }
  return c;
}

// The per-call work arrays, freed on every way out.
class WorkArrays {
 public:
  explicit WorkArrays(int numVerts) {
    // An empty vertex list still gets arrays of one element, so no zero-byte request is made.
    const uint32_t n = static_cast<uint32_t>(numVerts > 0 ? numVerts : 1);
    vs_.vertShader = static_cast<uint8_t*>(getBytes(n));
    vs_.vertCinterp = static_cast<uint8_t*>(getBytes(n));
    vs_.vertDesc = static_cast<const AttrDesc**>(getBytes(n * sizeof(AttrDesc*)));
    std::memset(vs_.vertShader, 0, n);
    std::memset(vs_.vertCinterp, 0, n);
    std::memset(vs_.vertDesc, 0, n * sizeof(AttrDesc*));
  }
  ~WorkArrays() {
    freeBytes(vs_.vertShader);
    freeBytes(vs_.vertCinterp);
    freeBytes(vs_.vertDesc);
  }
  WorkArrays(const WorkArrays&) = delete;
  WorkArrays& operator=(const WorkArrays&) = delete;
  VertexShaders* get() { return &vs_; }

 private:
  VertexShaders vs_{};
};

template <class T>
void replaceRef(T*& slot, T* with) {
  // Taken before the old one is released, so the object survives when slot already holds it.
  takeRef(with);
  if (slot != nullptr) releaseRef(slot);
  slot = with;
}

// The run-time lights of the current light list, each working colour set
// from its base colour, since no shadow darkens it here.
RTLightList* runTimeLights(LightList* ll) {
  RTLightList* rt = extractRTLightList(ll);
  if (rt == nullptr) return nullptr;
  for (int i = 0; i < rt->rtCount; ++i) std::memcpy(rt->rtLights[i].colour, rt->rtLights[i].baseColour, 4);
  return rt;
}
}  // namespace

int setShade(PolyList* pl, Stream* dst, const PacketHeader* header, PacketContext* ctx) {
  BakeContext* bake = bakeContextOf(ctx);
  const ShadeOptions* options = bake->options;
  const int value = header->tag.value;
  AttrList* facetList = getFacetAttrList(bake);
  // A 1 moves to 2 on entry, and 3 is set only after a list went through the whole shading; the
  // early returns skip that last step.
  if (bake->polyListError == 1) bake->polyListError = 2;
  Ref<PolyList> hold(pl);
  VertList* vl = pl->vertList;
  AttrList* al = pl->attrList;

  if (vl->numVars < kMinShadedVars || (pl->flags & PL_MARK) != 0) return putPLPac(ctx, dst, pl, value);
  if (pl->flags & PL_BAKED) {
    Error("litbake: WARNING poly list has already been litbaked!\n");
    return putPLPac(ctx, dst, pl, value);
  }
  if (facetList == nullptr) {
    Error("setShade: no facet attribute list\n");
    return 1;
  }
  const FieldCounts counts = fieldCounts(al, facetList);
  // The shaders would read values past the end of each vertex.
  if (vl->numVars < counts.inMax) {
    Error("setShade: WARNING vertices of %d values, shaders read %ld, poly list not shaded\n", vl->numVars,
          static_cast<long>(counts.inMax));
    return putPLPac(ctx, dst, pl, value);
  }
  // Set before writing, so the written list carries the mark and a later bake passes it through
  // unshaded.
  pl->flags |= PL_BAKED;

  WorkArrays work(vl->numVerts);
  VertexShaders* vs = work.get();
  assignVertShaders(pl, vs);

  // The check above keeps extra from going negative. With 10 values per vertex, inMax 8, outMax 9
  // and facetMax 7, extra is 2, n is 11 and p is 9. n is the largest of the three sizes, so p
  // never exceeds it.
  const int32_t extra = vl->numVars - counts.inMax;
  int32_t n = counts.outMax + extra;
  if (vl->numVars > n) n = vl->numVars;
  if (counts.facetMax + extra > n) n = counts.facetMax + extra;
  const int32_t p = counts.facetMax + extra;

  if (convVertList(vl, VL_FLOAT) != 0) return 1;
  // The count is passed as an int16, so a larger n takes the same path as a failed creation: the
  // list is not written, yet 0 is returned.
  VertList* out = n <= INT16_MAX ? newVertList(vl->numVerts, static_cast<int16_t>(n), vl->varSize, vl->varType,
                                               vl->flags)
                                 : nullptr;
  if (out == nullptr) {
    Error("setShade: Input VertList too large, ");
    Error("PolyList discarded\n");
    return 0;
  }
  // Slots a shader does not write are not significant: zeros.
  if (out->data != nullptr) std::memset(out->data, 0, getVertListSize(out));
  std::memcpy(out->aux, vl->aux, sizeof out->aux);

  // The vertex lighting reads the light vertices as floats with unit
  // parallel directions, so they are prepared before it runs.
  LightList* ll = getCurrLL(ctx);
  if (ll->vertList != nullptr && convVertList(ll->vertList, VL_FLOAT) != 0) return 1;
  normInfLights(ll);

  processVertList(ctx, vl, out, vs->vertShader, options, n, extra);
  // The hook runs while pl still holds the old vertex list, so it can compare both.
  if (bake->vertexHook != nullptr && bake->vertexHook->shade != nullptr)
    bake->vertexHook->shade(bake->vertexHook->arg, vl, out, vs->vertShader, vs->vertDesc, ll);
  // This drops pl's reference to the old list, so vl must not be used from here on.
  replaceRef(pl->vertList, out);

  Ref<RTLightList> lights(runTimeLights(ll));
  if (!lights) return 1;
  const int parallel = getCurrCAM(ctx)->camType == CAM_PARALLEL ? 1 : 0;
  Dictionary* tables = bakeContextOf(ctx)->tables;
  cinterpShade(pl, lights.get(), tables, parallel, vs->vertCinterp);
  facetShade(pl, lights.get(), tables, parallel, options->allFacets, options->facetVars);

  // Waits until the facet steps have seen all n values. In the example above, 11 values shrink to
  // 9: the first 7 and the last 2 stay, slots 7 and 8 go.
  if (p < n && packVertexList(pl, p, extra) != 0) return 1;
  // fieldCounts has made sure that each shader entry has a shader at the same index here.
  replaceRef(pl->attrList, facetList);

  const int result = putPLPac(ctx, dst, pl, value);
  bake->polyListError = 3;
  return result;
}
