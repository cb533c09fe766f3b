#include "importer/camera.h"

#include <algorithm>
#include <cmath>

#include "runtime/error.h"

namespace {
constexpr float kPi = 3.14159265358979f;
// The default eye looks from the front, a little right and above.
constexpr Vec3 kDefaultDirection{0.5f, 0.4f, 1.0f};
}  // namespace

int setupView(const CameraSpec& spec, Vec3 boxMin, Vec3 boxMax, View* view) {
  if (!(spec.fovY > 0.5f && spec.fovY < 170.0f)) {
    Error("%s: field of view %g is not between 0.5 and 170 degrees\n", spec.program, static_cast<double>(spec.fovY));
    return 1;
  }
  if (spec.width <= 0 || spec.height <= 0) {
    Error("%s: raster %d x %d is empty\n", spec.program, spec.width, spec.height);
    return 1;
  }
  const Vec3 centre = (boxMin + boxMax) * 0.5f;
  // Half the box diagonal, never 0 so that a flat or point model still has a frame.
  const float radius = std::max(length(boxMax - boxMin) * 0.5f, 1e-6f);
  const float tanY = std::tan(spec.fovY * kPi / 360.0f);
  const float tanX = tanY * static_cast<float>(spec.width) / static_cast<float>(spec.height);
  const Vec3 target = spec.haveTarget ? spec.target : centre;
  Vec3 eye = spec.eye;
  float orthoHalf = spec.orthoHalf;
  if (!spec.haveEye) {
    // Seen orthographically, the sphere fills the narrower side as it does the cone.
    if (orthoHalf <= 0) orthoHalf = radius * 1.05f;
    // A sphere of the radius fits a cone of half-angle a from distance radius / sin(a).
    const float halfAngle = std::atan(std::min(tanX, tanY));
    const float distance = radius / std::sin(halfAngle) * 1.05f;
    eye = target + normalise(kDefaultDirection) * distance;
  }
  const Vec3 forward = normalise(target - eye);
  if (length(target - eye) <= 0) {
    Error("%s: eye and target are the same point\n", spec.program);
    return 1;
  }
  const Vec3 right = cross(forward, spec.up);
  if (length(right) < 1e-6f * length(spec.up) || length(spec.up) <= 0) {
    Error("%s: up vector is zero or along the view direction\n", spec.program);
    return 1;
  }
  view->eye = eye;
  view->forward = forward;
  view->right = normalise(right);
  view->up = cross(view->right, forward);
  view->width = spec.width;
  view->height = spec.height;
  view->xScale = 1.0f / tanX;
  view->yScale = 1.0f / tanY;
  view->ortho = spec.ortho;
  if (spec.ortho) {
    // The narrower side spans orthoHalf each way from the centre, else what
    // the field of view spans at the target.
    const float half = orthoHalf > 0 ? orthoHalf : length(target - eye) * std::min(tanX, tanY);
    if (!(half > 0) || !std::isfinite(half)) {
      Error("%s: the orthographic view's size %g is not above 0\n", spec.program, static_cast<double>(half));
      return 1;
    }
    view->orthoHalf = half;
    const float aspect = static_cast<float>(spec.width) / static_cast<float>(spec.height);
    const float halfY = spec.width >= spec.height ? half : half / aspect;
    view->yScale = 1.0f / halfY;
    view->xScale = 1.0f / (halfY * aspect);
  }
  // Seen orthographically, the eye's distance changes nothing but what the
  // near plane cuts: a fitted near plane keeps the box's bounding sphere
  // whole in front of the eye, moved back along its line as far as needed.
  if (spec.ortho && spec.nearZ <= 0) {
    const float behind = radius * 1.02f - dot(centre - eye, forward);
    if (behind > 0) eye = eye - forward * behind;
    view->eye = eye;
  }
  // Depths of the box's bounding sphere, seen from the eye.
  const float centreZ = dot(centre - eye, forward);
  view->nearZ = spec.nearZ > 0 ? spec.nearZ : std::max(centreZ - radius * 1.01f, radius * 0.01f);
  view->farZ = spec.farZ > 0 ? spec.farZ : std::max(centreZ + radius * 1.01f, view->nearZ * 2.0f);
  if (!(view->farZ > view->nearZ)) {
    Error("%s: far plane (%g) is not beyond the near plane (%g)\n", spec.program, static_cast<double>(view->farZ),
          static_cast<double>(view->nearZ));
    return 1;
  }
  return 0;
}

Vec3 toEye(const View& view, Vec3 world) {
  const Vec3 d = world - view.eye;
  return {dot(d, view.right), dot(d, view.up), dot(d, view.forward)};
}

Vec3 normalToEye(const View& view, Vec3 normal) {
  return {dot(normal, view.right), dot(normal, view.up), dot(normal, view.forward)};
}
