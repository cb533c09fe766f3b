#pragma once
#include <cstddef>
#include <cstdint>

#include "importer/camera.h"
#include "importer/model_load.h"
#include "importer/project.h"

struct Stream;

// A ground under the model: one colour, or a checker of two.
struct GroundSpec {
  bool on = false;
  bool checker = false;
  uint8_t colour[3] = {200, 200, 200};
  uint8_t second[3] = {120, 120, 120};  // the checker's other squares
};

// Lays a square of ground, grown from the box [boxMin, boxMax] six times
// its radius across, just below the box's lowest point along y, into the
// model: its triangles face up, with materials of their own; the box takes
// the ground in.
void addGround(const GroundSpec& ground, Vec3 boxMin, Vec3 boxMax, Model* model);
// How many triangles addGround lays.
size_t groundTriangles(const GroundSpec& ground);

// Writes the shadow volumes that the model's first `casters` triangles cast from a
// parallel light (towardsLight: world space, towards the light) as one or
// more marked polygon lists of shadow faces for light 0: the sides swept
// from the edges where the faces turned to the light meet the others (or
// nothing), swept to margin past the model's box (the ground's too), so
// that every point in the box that the model hides from the light lies
// inside; faces turned to the eye enter a volume, the others
// leave it. The volumes' caps are left out: a cap on the light's side lies
// on the model itself, which hides what lies behind it, and the far one
// lies beyond everything there is to see. colour: the shadow's colour and density
// (alpha 255 takes the light away). Returns the number of shadow faces, or
// -1 when writing failed.
long writeShadowVolumes(Stream* dst, const Model& model, size_t casters, const View& view, const Projection& proj,
                        Vec3 towardsLight, float margin, const uint8_t colour[4]);
