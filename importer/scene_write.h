#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "importer/model_load.h"
#include "importer/project.h"
#include "importer/scene_build.h"
#include "scene/light_list.h"

struct Stream;

struct WriteOptions {
  int shaderID = 2;  // gouraud, or flat
  bool haveLight = false;
  Vec3 lightDir;  // eye space, from the scene towards the light
  uint8_t lightColour[4] = {255, 255, 255, 0};
  // Parallel lights in eye space; when given they replace the one above.
  std::vector<LightSpec> lights;
  // The shaders' ambient share of the surface colour, 0 to 1, the diffuse
  // share becoming what is left; negative keeps the shaders' own.
  float ambient = -1;
  // Per texture of the model: the table file its materials name, or empty
  // when the texture could not be made into a table.
  std::vector<std::string> tableNames;
};

// Writes the clipping record, the light list, then the polygons in lists
// small enough for 16-bit counts. Each material has a shader: gouraud (or
// flat), phong where it has a highlight, with its texture table where
// there is one; triangles with vertex colours interpolate them instead.
// 0, or 1 after a message.
int writeScene(const char* path, const Scene& scene, const std::vector<ModelMaterial>& materials,
               const Projection& proj, const WriteOptions& options);
int writeSceneTo(Stream* dst, const Scene& scene, const std::vector<ModelMaterial>& materials,
                 const Projection& proj, const WriteOptions& options);
