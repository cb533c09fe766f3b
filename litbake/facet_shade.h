#pragma once
#include <cstdint>

#include "litbake/bake_context.h"
#include "litbake/shade_options.h"
#include "scene/attr_list.h"
#include "scene/packet.h"
#include "scene/poly_list.h"
#include "scene/rt_light_list.h"

// The attribute-list action: cleans the shader flags of each list read and
// makes a rewritten copy of it the run's facet attribute list. Writes nothing.
int setupFacetAttrList(AttrList* al, Stream* dst, const PacketHeader* header, PacketContext* ctx);
AttrList* getFacetAttrList(const BakeContext* bake);  // null before the first attribute list
void freeFacetAttrList(BakeContext* bake);

// 1 when a texture table hangs on the table chain of shader descriptor d.
int isTextured(AttrList* al, const AttrDesc* d);

// Colours of the CINTERP vertices (marks set, cleared when coloured) into
// slots 2, 3, 5 and 6.
void cinterpShade(PolyList* pl, RTLightList* lights, Dictionary* tables, int parallel, uint8_t* marks);

// Facets of the FACET polygons (all with allFacets) into a new facet array.
void facetShade(PolyList* pl, RTLightList* lights, Dictionary* tables, int parallel, int allFacets, int facetVars);

// Facet count of the FACET polygons and which of them are textured (flags:
// one byte per polygon).
void countFacets(PolyList* pl, int* count, int* anyTextured, uint8_t* flags);
