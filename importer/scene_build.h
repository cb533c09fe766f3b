#pragma once
#include <cstdint>
#include <vector>

#include "importer/camera.h"
#include "importer/model_load.h"
#include "importer/project.h"

// Vertex slots the shaders expect: device x, y, the normal's x, y, the
// depth, the normal's z (the pre-shader turns the normal into light terms),
// then the texture coordinates divided by the eye depth as the clipping
// record's texture scale asks, and the vertex colour (0 to 255).
inline constexpr int16_t kSceneVars = 6;
inline constexpr int kSceneVals = 12;
namespace slot {
inline constexpr int x = 0, y = 1, nx = 2, ny = 3, depth = 4, nz = 5, u = 6, v = 7, colour = 8;
}

// Clipped, projected polygons, each an open run of vertices in values.
struct ScenePoly {
  int material;
  int first;  // vertex number in values
  int count;
  uint8_t flags;  // the triangle's kTriHasUV and kTriHasColour
};
struct Scene {
  std::vector<float> values;  // kSceneVals per vertex
  std::vector<ScenePoly> polys;
  int culled = 0;     // triangles wholly outside the view
  double area = 0;    // of the polygons on the raster, in pixels: 0 when every one is seen edge-on
  // Of the triangles nearest the eye in the cells of a coarse grid over the
  // view, how many there are and how many have normals facing away.
  int frontFacing = 0;
  int backFacing = 0;
};

// The largest texture coordinate of the textured triangles once each is
// moved by whole repeats towards 0, as buildScene carries them; 0 for none.
float maxTexCoord(const Model& model);

// What happens to triangles whose corner normals face away from the eye.
enum class Facing { keep, twoSided };

// Eye space, clipping and projection of every triangle of the model, on up
// to `threads` threads for a large model (the same scene as on one).
void buildScene(const Model& model, const View& view, const Projection& proj, Scene* scene,
                Facing facing = Facing::keep, int threads = 1);
