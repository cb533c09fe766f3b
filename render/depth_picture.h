#pragma once
#include <vector>

#include "importer/camera.h"
#include "importer/project.h"
#include "importer/scene_build.h"

// The depth of a picture: at each pixel's centre the eye depth (distance
// along the view direction from the eye) of the nearest polygon of the
// scene there, 0 where there is none. Row 0 is the picture's top row.
struct DepthPicture {
  int width = 0, height = 0;
  float nearZ = 0, farZ = 0;  // the view's clipping planes: the 16-bit scaling
  std::vector<float> z;
};

// A depth pass of its own over the scene's clipped, projected polygons
// (a z-buffer at pixel centres), for the raster the renderer draws, in
// strips of rows on up to `threads` threads. Polygons of a wholly
// transparent material (alpha 0) are seen through; every other counts.
void depthOfScene(const Scene& scene, const std::vector<ModelMaterial>& materials, const View& view,
                  const Projection& proj, int threads, DepthPicture* out);

// The 16-bit value of an eye depth: 0 for none, else 1 at the near plane
// to 65535 at the far plane, linearly.
unsigned depthLevel(const DepthPicture& d, float z);

// Whether a depth picture's name asks for PFM (single-precision floats).
bool depthIsPfm(const char* name);

// Writes the picture to fd: a 16-bit grey PNG of depthLevel (its near and
// far planes in text chunks), or PFM holding the eye depths (0: none).
// 0, or 1 after a message naming `shown`.
int writeDepthPicture(const char* program, int fd, const char* shown, const DepthPicture& d, bool pfm);
