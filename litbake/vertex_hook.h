#pragma once
// A program that bakes in memory may finish the vertex lighting itself: the
// hook sees every shaded polygon list once its vertex values are computed,
// before the colour interpolation and facet steps read them.
#include <cstdint>

#include "scene/attr_list.h"
#include "scene/light_list.h"
#include "scene/vert_list.h"

struct VertexHook {
  // in: the list as read (float); out: the new values (float), which the
  // hook may change; vertShader and vertDesc: each vertex's shader ID (0:
  // unused) and descriptor; lights: the current light list.
  void (*shade)(void* arg, const VertList* in, VertList* out, const uint8_t* vertShader,
                const AttrDesc* const* vertDesc, const LightList* lights) = nullptr;
  void* arg = nullptr;
};
