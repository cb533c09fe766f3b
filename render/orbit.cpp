#include "render/orbit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
constexpr float kPi = 3.14159265358979f;
constexpr float kDegree = kPi / 180.0f;
}  // namespace

void presetAngles(const char* preset, float* azimuth, float* elevation) {
  struct Preset {
    const char* name;
    float azimuth, elevation;
  };
  static const Preset kPresets[] = {{"front", 0, 0}, {"back", 180, 0}, {"left", -90, 0},   {"right", 90, 0},
                                    {"side", 90, 0}, {"top", 0, 90},   {"bottom", 0, -90}, {"iso", 45, 35.2643897f}};
  for (const Preset& p : kPresets)
    if (std::strcmp(preset, p.name) == 0) {
      *azimuth = p.azimuth;
      *elevation = p.elevation;
      return;
    }
}

float fittedDistance(const CameraSpec& spec, Vec3 boxMin, Vec3 boxMax, float margin, float zoom) {
  const float radius = std::max(length(boxMax - boxMin) * 0.5f, 1e-6f);
  const float tanY = std::tan(spec.fovY * kPi / 360.0f);
  const float tanX = tanY * static_cast<float>(spec.width) / static_cast<float>(spec.height);
  // A sphere of radius r fits a cone of half-angle a from distance r / sin(a).
  const float halfAngle = std::atan(std::min(tanX, tanY));
  return radius * (1 + margin) / std::sin(halfAngle) / zoom;
}

float fittedHalf(Vec3 boxMin, Vec3 boxMax, float margin, float zoom) {
  return std::max(length(boxMax - boxMin) * 0.5f, 1e-6f) * (1 + margin) / zoom;
}

CameraSpec orbitCamera(const CameraSpec& base, const OrbitArgs& orbit, Vec3 target, Vec3 boxMin, Vec3 boxMax,
                       float extraAzimuth) {
  float azimuth = 0, elevation = 0;
  if (orbit.preset != nullptr) presetAngles(orbit.preset, &azimuth, &elevation);
  if (orbit.haveAzimuth) azimuth = orbit.azimuth;
  if (orbit.haveElevation) elevation = orbit.elevation;
  azimuth += extraAzimuth;
  // The orbit's frame: the pole, the front (+z, or +x when the pole lies
  // along z) at right angles to it, and the right.
  const Vec3 pole = normalise(base.up);
  Vec3 front = Vec3{0, 0, 1} - pole * dot(pole, Vec3{0, 0, 1});
  if (length(front) < 1e-3f) front = Vec3{1, 0, 0} - pole * dot(pole, Vec3{1, 0, 0});
  front = normalise(front);
  const Vec3 right = cross(pole, front);
  const float a = azimuth * kDegree, e = elevation * kDegree;
  const Vec3 around = front * std::cos(a) + right * std::sin(a);
  const Vec3 towardsEye = around * std::cos(e) + pole * std::sin(e);
  CameraSpec spec = base;
  const float distance =
      orbit.haveDistance ? orbit.distance : fittedDistance(base, boxMin, boxMax, orbit.margin, orbit.zoom);
  spec.haveEye = spec.haveTarget = true;
  spec.target = target;
  spec.eye = target + towardsEye * distance;
  // Seen orthographically, the margin and zoom size the view; the distance
  // only places the eye.
  if (spec.ortho) spec.orthoHalf = fittedHalf(boxMin, boxMax, orbit.margin, orbit.zoom);
  // Up on the screen: towards the pole along the sphere, defined also
  // straight above or below.
  spec.up = pole * std::cos(e) - around * std::sin(e);
  return spec;
}
