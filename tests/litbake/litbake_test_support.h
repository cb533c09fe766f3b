/*
 * Builders for the vertex lists, lights and camera that the shading tests feed to the pre-shader.
 * The lights and camera are placed in the readers of a bake context, so the code under test finds
 * them as if they had been read from packets.
 */
#pragma once
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "litbake/bake_context.h"
#include "litbake/vert_values.h"
#include "runtime/object.h"
#include "scene/camera.h"
#include "scene/camera_packets.h"
#include "scene/light_list.h"
#include "scene/light_list_packets.h"
#include "scene/vert_list.h"

// A float vertex list of the given rows.
inline VertList* floatList(int numVars, std::initializer_list<std::vector<float>> rows) {
  // Rows shorter than numVars are filled up with zeros, so an empty row gives a vertex of zeros;
  // surplus values are dropped.
  VertList* vl = newVertList(static_cast<int16_t>(rows.size()), static_cast<int16_t>(numVars), 4, VL_FLOAT, 0);
  int v = 0;
  for (const auto& row : rows) {
    for (int s = 0; s < numVars; ++s) setVar(vl, v, s, s < static_cast<int>(row.size()) ? row[s] : 0.0f);
    ++v;
  }
  return vl;
}

inline LightSpec parallelLight(float dx, float dy, float dz) {
  LightSpec s{};
  s.lightKind = 0;
  s.dir[0] = dx, s.dir[1] = dy, s.dir[2] = dz;
  s.colour[0] = s.colour[1] = s.colour[2] = 255;
  return s;
}
// The direction stays zero; a test that needs one, as for a spot light, sets it afterwards.
inline LightSpec pointLight(float x, float y, float z) {
  LightSpec s{};
  s.lightKind = 1;
  s.pos[0] = x, s.pos[1] = y, s.pos[2] = z;
  s.colour[0] = s.colour[1] = s.colour[2] = 255;
  return s;
}

// A run's current light list and camera, as the pre-shader's routines find
// them in its readers.
class LightsAndCamera {
 public:
  BakeContext bake;

  LightsAndCamera(std::vector<LightSpec> specs, int16_t camType) {
    initBakeContext(&bake, nullptr);
    // The index follows the position in the vector, whatever the caller put there.
    for (size_t i = 0; i < specs.size(); ++i) specs[i].index = static_cast<int16_t>(i);
    LightList* ll = specs.empty() ? nullptr : makeLightList(static_cast<int16_t>(specs.size()), specs.data());
    initGetLL(&bake.packets, nullptr, ll);
    Camera* change = newCamera();
    change->camFlags = CAM_PERSP;
    change->persp = camType == CAM_PARALLEL ? 0.0f : 2.0f;
    // Holds the camera during the call and gives up this reference when the constructor ends.
    Ref<Camera> hold(change);
    initGetCAM(&bake.packets, nullptr, change);
  }
  ~LightsAndCamera() { freeBakeContext(&bake); }
};
