/*
 * Makes, from each attribute list read, a second list for the output whose shaders suit polygons
 * that are already baked. setupFacetAttrList is the record action: it cleans the shader flags of
 * the input list, copies the list, rewrites the copy and keeps it in the BakeContext with one
 * counted reference. That copy stays until the next list replaces it or the context is freed.
 */
#include <cstring>

#include "litbake/desc_fields.h"
#include "litbake/facet_shade.h"
#include "runtime/error.h"
#include "runtime/memory.h"
#include "shading/default_sd.h"
#include "shading/shader.h"

namespace {
inline constexpr uint8_t kFlatID = 1, kEnvID = 5, kShadowID = 6, kCInterpID = 7;

// Flat, environment, shadow and cinterp shaders have nothing to bake.
void cleanShaderFlags(AttrDesc* d) {
  const uint8_t id = sdShaderID(d);
  uint8_t flags = sdShaderFlags(d);
  if (id == kFlatID || id == kEnvID || id == kShadowID || id == kCInterpID)
    flags &= static_cast<uint8_t>(~(FACET | CINTERP));
  // FACET wins over CINTERP, so after this step a shader carries at most one of them.
  if ((flags & FACET) && (flags & CINTERP)) {
    Error("%s %s\n", "setupFacetAttrList: FACET and CINTERP set.", " CINTERP ignored.");
    flags &= static_cast<uint8_t>(~CINTERP);
  }
  setShaderFlags(d, flags);
}

// The shader the renderer uses for an entry once its lists are baked.
void rewriteForOutput(AttrList* al, AttrEntry* entry, const ShadeOptions* options) {
  AttrDesc* d = entry->desc;
  // The flags become FACET alone, so the CINTERP step below is skipped for such an entry.
  if (options->allFacets) {
    setShaderID(d, kFlatID);
    setShaderFlags(d, FACET);
    setDescLink(d, -1);
  }
  if (sdShaderFlags(d) & CINTERP) {
    AttrDesc* ci = getDefaultSD(kCInterpID);
    std::memcpy(descBytes(ci) + sd_at::colour, sdColour(d), 4);
    // The colour is copied out before the old descriptor goes, and only a descriptor marked as
    // owned is freed.
    if (descFlags(d) & ATTR_OWNED) freeBytes(d);
    entry->desc = d = ci;
  }
  // Texture links are followed in the input list, since entries of the copy may already have been
  // rewritten.
  if ((sdShaderFlags(d) & FACET) && options->facetVars == 0 && isTextured(al, d) == 0) setShaderID(d, kFlatID);
}
}  // namespace

int setupFacetAttrList(AttrList* al, Stream*, const PacketHeader*, PacketContext* ctx) {
  BakeContext* bake = bakeContextOf(ctx);
  const ShadeOptions* options = bake->options;
  Ref<AttrList> hold(al);
  for (int i = 0; i < al->numAttrs; ++i)
    if (isShaderDesc(al->entries[i].desc)) cleanShaderFlags(al->entries[i].desc);

  // The old list goes first, so if copying fails the context holds null and not a stale list.
  freeFacetAttrList(bake);
  AttrList* facet = dupAttrList(al);
  if (facet == nullptr) return 1;
  takeRef(facet);
  bake->facetAttrList = facet;
  for (int i = 0; i < facet->numAttrs; ++i)
    if (isShaderDesc(facet->entries[i].desc)) rewriteForOutput(al, &facet->entries[i], options);
  return 0;
}

AttrList* getFacetAttrList(const BakeContext* bake) { return bake->facetAttrList; }

void freeFacetAttrList(BakeContext* bake) {
  if (bake->facetAttrList != nullptr) releaseRef(bake->facetAttrList);
  bake->facetAttrList = nullptr;
}

void initBakeContext(BakeContext* bake, const ShadeOptions* options) {
  // Releases what an earlier run left, so the context must already be constructed when it gets
  // here.
  freeBakeContext(bake);
  initPacketContext(&bake->packets, bake);
  bake->options = options;
  bake->polyListError = 1;
}

void freeBakeContext(BakeContext* bake) {
  freePacketContext(&bake->packets);
  freeFacetAttrList(bake);
}
