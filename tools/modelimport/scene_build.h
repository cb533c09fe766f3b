#pragma once
#include <cstdint>
#include <vector>

#include "tools/modelimport/camera.h"
#include "tools/modelimport/model_load.h"
#include "tools/modelimport/project.h"

// Vertex slots the shaders expect: device x, y, the normal's x, y, the
// depth, the normal's z (the pre-shader turns the normal into light terms).
inline constexpr int16_t kSceneVars = 6;
namespace slot {
inline constexpr int x = 0, y = 1, nx = 2, ny = 3, depth = 4, nz = 5;
}

// Clipped, projected polygons, each an open run of vertices in values.
struct ScenePoly {
  int material;
  int first;  // vertex number in values
  int count;
};
struct Scene {
  std::vector<float> values;  // kSceneVars per vertex
  std::vector<ScenePoly> polys;
  int culled = 0;  // triangles wholly outside the view
};

// Eye space, clipping and projection of every triangle of the model.
void buildScene(const Model& model, const View& view, const Projection& proj, Scene* scene);
