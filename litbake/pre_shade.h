#pragma once
#include <cstdint>

#include "litbake/bake_context.h"
#include "litbake/litbake_exit.h"
#include "litbake/shade_options.h"
#include "scene/light_list.h"
#include "scene/packet.h"
#include "scene/poly_list.h"
#include "scene/vert_list.h"

// The polygon-list action: shades the list's vertices and facets and writes
// it with its companions, marked baked; the run's polyListError follows.
// 0 or the writer's failure.
int setShade(PolyList* pl, Stream* dst, const PacketHeader* header, PacketContext* ctx);

// Per-vertex shader choice of one polygon list (0: no polygon uses it).
struct VertexShaders {
  uint8_t* vertShader;
  uint8_t* vertCinterp;
  const AttrDesc** vertDesc;
};
// Fills the three arrays (vl's vertex count each) from the polygons' shaders.
void assignVertShaders(PolyList* pl, VertexShaders* vs);

// New per-vertex values of every vertex of vl into out (n values each, the
// last extra of them copied from the end of vl's vertices), lit by the run's
// current light list and seen by its camera. Both lists float.
void processVertList(const PacketContext* ctx, const VertList* vl, VertList* out, const uint8_t* vertShader, const ShadeOptions* options,
                     int n, int extra);

// Replaces pl's vertex list by one of p values per vertex: the first p -
// extra values and the last extra values of each vertex. 0 or 1.
int packVertexList(PolyList* pl, int p, int extra);

// Normalises the directions of the parallel lights in place (the light
// vertices must be floats).
void normInfLights(LightList* ll);
