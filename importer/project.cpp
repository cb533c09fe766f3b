/*
 * Derives the scale and offset factors of a view, applies them to clipped vertices and writes them
 * out as a record body. The projectionOf result feeds all the other functions, so vertices,
 * texture factors and the record agree only when made from the same Projection.
 */
#include "importer/project.h"

#include <algorithm>
#include <cstring>

#include "scene/clip_info_io.h"
#include "scene/stream_bytes.h"

namespace {
constexpr float kPerspective = 2.0f;
constexpr float kParallel = 0.0f;
constexpr float kTexScale = 384.0f;  // the renderer's own default
}  // namespace

Projection projectionOf(const View& view, float maxTexCoord) {
  Projection p{};
  // Stays in force when no texture coordinate is given; orthographic views store a scale too,
  // though texFactor then returns 1.
  p.texScale = kTexScale;
  // 16384 leaves a factor of two to the 16.16 limit for rounding at the near plane.
  if (maxTexCoord > 0) p.texScale = 16384.0f * view.nearZ / (128.0f * std::max(maxTexCoord, 1.0f));
  p.xScale = view.xScale;
  p.yScale = view.yScale;
  p.ortho = view.ortho;
  // Z(near) = 0 and Z(far) = kDepthRange.
  if (view.ortho) {
    p.zScale = kDepthRange / (view.farZ - view.nearZ);
    p.zOffset = -p.zScale * view.nearZ;
  } else {
    // Negative, since 1/far is below 1/near. With near 1 and far 2, zScale is -65534 and zOffset
    // 65534, so z = 2 gives -32767 + 65534 = 32767.
    p.zScale = kDepthRange / (1.0f / view.farZ - 1.0f / view.nearZ);
    p.zOffset = -p.zScale / view.nearZ;
  }
  p.width = static_cast<float>(view.width);
  p.height = static_cast<float>(view.height);
  const Vec3 axes[3] = {view.right, view.up, view.forward};
  // The eye axes fill the columns; the rest of the fourth column stays 0 from the initialiser.
  for (int j = 0; j < 3; ++j) {
    p.viewMatrix[0][j] = axes[j].x;
    p.viewMatrix[1][j] = axes[j].y;
    p.viewMatrix[2][j] = axes[j].z;
    p.viewMatrix[3][j] = -dot(view.eye, axes[j]);
  }
  p.viewMatrix[3][3] = 1.0f;
  return p;
}

float texFactor(const Projection& proj, float z) { return proj.ortho ? 1.0f : proj.texScale * 128.0f / z; }

float eyeDepthOf(const Projection& proj, float depth) {
  return proj.ortho ? (depth - proj.zOffset) / proj.zScale : proj.zScale / (depth - proj.zOffset);
}

// Under perspective z must not be 0, so points are clipped to the near plane first.
DevicePoint projectPoint(const Projection& proj, const ClipVert& v) {
  const float z = v.v[2];
  DevicePoint d;
  if (proj.ortho) {
    d.x = std::clamp(proj.xScale * v.v[0], -1.0f, 1.0f);
    d.y = std::clamp(proj.yScale * v.v[1], -1.0f, 1.0f);
    d.depth = std::clamp(proj.zScale * z + proj.zOffset, 0.0f, kDepthRange);
    return d;
  }
  d.x = std::clamp(proj.xScale * v.v[0] / z, -1.0f, 1.0f);
  d.y = std::clamp(proj.yScale * v.v[1] / z, -1.0f, 1.0f);
  d.depth = std::clamp(proj.zScale / z + proj.zOffset, 0.0f, kDepthRange);
  return d;
}

void encodeProjection(const Projection& proj, uint8_t* body) {
  static_assert(ci_at::size == kClipInfoBytes);
  // Must come before the stores, which it would otherwise wipe out.
  std::memset(body, 0, kClipInfoBytes);  // the object header is not significant
  le::storeF32(body, ci_at::projection, proj.ortho ? kParallel : kPerspective);
  le::storeF32(body, ci_at::screenxsize, proj.width);
  le::storeF32(body, ci_at::screenysize, proj.height);
  le::storeF32(body, ci_at::xScale, proj.xScale);
  le::storeF32(body, ci_at::yScale, proj.yScale);
  le::storeF32(body, ci_at::zScale, proj.zScale);
  le::storeF32(body, ci_at::xOffset, 0.0f);
  le::storeF32(body, ci_at::yOffset, 0.0f);
  le::storeF32(body, ci_at::zOffset, proj.zOffset);
  le::storeF32(body, ci_at::texScale, proj.texScale);
  // Row by row: the translation, row 3, starts 48 bytes in.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) le::storeF32(body, ci_at::viewMatrix + 16 * i + 4 * j, proj.viewMatrix[i][j]);
}
