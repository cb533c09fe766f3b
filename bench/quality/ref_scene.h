#pragma once
// A packet scene as the reference renderer sees it: every polygon fanned
// into triangles in raster coordinates of the output picture (x right,
// y up, one unit per pixel), with depths and shader inputs per corner.
#include <cstdint>
#include <vector>

#include "runtime/object.h"

struct Shader;
struct RTLightList;

// One corner: raster position and depth as the renderer's intake leaves
// them (16.16 values, here as doubles), and the shader's span variables
// 0-5 and 13 in 16.16.
struct RefCorner {
  double x, y, z;
  double vars[7];
};

struct RefTriangle {
  RefCorner c[3];
  int shader;      // index into RefScene::shaders
  uint32_t order;  // file order of its polygon: later ones win depth ties
};

struct RefScene {
  int32_t width = 0, height = 0;
  std::vector<RefTriangle> triangles;
  std::vector<Shader*> shaders;  // one reference each
  RTLightList* lights = nullptr; // one reference
  int skippedShadowPolys = 0;    // shadow volume faces: not drawn here
};

// Reads a packet file for a width x height picture. Polygon lists must be
// clipped; shaders must be flat, gouraud, cinterp, phong or metal without
// tables, facets or local lights (anything else is refused with a message).
// 0 on success, 1 on failure.
int readRefScene(const char* name, int32_t width, int32_t height, RefScene* scene);
void freeRefScene(RefScene* scene);

// The shader's colour and filter at a point, from the interpolated vars.
void refShade(const RefScene& scene, int shader, const double vars[7], uint8_t colour[4], uint8_t filter[4]);
bool refOpaque(const RefScene& scene, int shader);
// Flat shaders have one colour over the whole polygon.
bool refFlat(const RefScene& scene, int shader);
