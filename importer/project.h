#pragma once
#include <cstdint>

#include "importer/camera.h"
#include "importer/clip.h"

// Depths run from 0 at the near plane to this at the far plane: the largest
// whole value whose 16.16 form fits a signed 32-bit word.
inline constexpr float kDepthRange = 32767.0f;

// The mapping the packet file's clipping record describes. Perspective:
// device x = xScale x / z, device y = yScale y / z, depth = zScale / z + zOffset;
// orthographic (the record's parallel projection): device x = xScale x,
// device y = yScale y, depth = zScale z + zOffset, texture coordinates as
// they are.
struct Projection {
  bool ortho = false;
  float xScale, yScale, zScale, zOffset;
  float texScale;       // texture coordinates travel as u * texScale * 128 / z
  float width, height;  // carried as the screen size
  float viewMatrix[4][4];  // world to eye, row vectors: eye = (world, 1) M
};
// maxTexCoord is the largest texture coordinate the scene carries (0: none);
// the texture scale is chosen so that u * texScale * 128 / z stays well
// inside the 16.16 vertex fields down to the near plane.
Projection projectionOf(const View& view, float maxTexCoord = 0);

// What a texture coordinate is multiplied by at a vertex of eye depth z:
// texScale * 128 / z, or 1 under the orthographic mapping.
float texFactor(const Projection& proj, float z);

// Device x, y (-1..1) and depth of an eye-space point inside the volume;
// rounding at the volume's faces is clamped away.
struct DevicePoint {
  float x, y, depth;
};
DevicePoint projectPoint(const Projection& proj, const ClipVert& v);

// Eye depth of a depth value: the inverse of the mapping above.
float eyeDepthOf(const Projection& proj, float depth);

// The 112-byte body of a clipping record, field by field.
inline constexpr uint32_t kClipInfoBytes = 112;
void encodeProjection(const Projection& proj, uint8_t* body);
