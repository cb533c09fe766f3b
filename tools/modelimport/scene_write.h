#pragma once
#include <cstdint>
#include <vector>

#include "tools/modelimport/model_load.h"
#include "tools/modelimport/project.h"
#include "tools/modelimport/scene_build.h"

struct WriteOptions {
  int shaderID = 2;  // gouraud, or flat
  bool haveLight = false;
  Vec3 lightDir;  // eye space, from the scene towards the light
  uint8_t lightColour[4] = {255, 255, 255, 0};
};

// Writes the clipping record, the light list, then the polygons in lists
// small enough for 16-bit counts, one shader per material. 0, or 1 after a
// message.
int writeScene(const char* path, const Scene& scene, const std::vector<ModelMaterial>& materials,
               const Projection& proj, const WriteOptions& options);
