#pragma once
#include <cstdint>

#include "litbake/shade_options.h"
#include "litbake/vertex_hook.h"
#include "runtime/dictionary.h"
#include "scene/attr_list.h"
#include "scene/packet_context.h"

// Everything one pre-shading run keeps from packet to packet: the packet
// readers and writers (whose argument is this context), the options, the
// facet attribute list made from the last attribute list read and the run's
// outcome. The run owns it; nothing of it outlives the run.
struct BakeContext {
  PacketContext packets;
  const ShadeOptions* options = nullptr;
  AttrList* facetAttrList = nullptr;  // one counted reference, or null
  Dictionary* tables = nullptr;       // the run's tables by file name, shared by its shaders
  // 1 no polygon list met, 2 met but none shaded, 3 at least one shaded.
  int32_t polyListError = 1;
  const VertexHook* vertexHook = nullptr;  // null: the vertex values as computed
};

void initBakeContext(BakeContext* bake, const ShadeOptions* options);
void freeBakeContext(BakeContext* bake);

// The run a record action belongs to: the readers' argument.
inline BakeContext* bakeContextOf(PacketContext* ctx) { return static_cast<BakeContext*>(ctx->argument); }
