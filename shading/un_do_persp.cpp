#include "shading/un_do_persp.h"

#include "polyscan/clip_info.h"
#include "polyscan/skeleton.h"
#include "polyscan/trunc_float.h"

namespace {
PerspState gPersp;

inline constexpr float kFix = 65536.0f;
inline constexpr float kUnFix = 1.0f / 65536.0f;

// The eye depth of a screen depth under perspective.
float eyeDepth(const EyeMap& e, int32_t z) {
  return e.eyeZScale / (static_cast<float>(z) * kUnFix - e.eyeZOffset);
}
}  // namespace

PerspState& perspState() { return gPersp; }
void initPerspState() { gPersp = PerspState{}; }

bool skeletonParallel(const Skeleton* skeleton) {
  return skeleton->clipInfo == nullptr || skeleton->clipInfo->projection == 0.0f;
}

void unDoXYZ(const Skeleton* skeleton, const int32_t xyz[3], int32_t eye[3]) {
  const EyeMap& e = skeleton->eye;
  const float x = static_cast<float>(xyz[0]);
  const float y = static_cast<float>(xyz[1]);
  const float z = static_cast<float>(xyz[2]);
  if (skeletonParallel(skeleton)) {
    eye[0] = truncFloat(x * e.eyeXScale + e.eyeXOffset);
    eye[1] = truncFloat(y * e.eyeYScale + e.eyeYOffset);
    eye[2] = truncFloat(z * e.eyeZScale + e.eyeZOffset);
    return;
  }
  const float q = eyeDepth(e, xyz[2]);
  eye[0] = truncFloat((x * kUnFix - e.eyeXOffset) * q * e.eyeXScale * kFix);
  eye[1] = truncFloat((y * kUnFix - e.eyeYOffset) * q * e.eyeYScale * kFix);
  eye[2] = truncFloat(q * kFix);
  gPersp.texScale = e.texDepthScale * q;
}

void unDoZ(const Skeleton* skeleton, const int32_t xyz[3], int32_t eye[3]) {
  const EyeMap& e = skeleton->eye;
  const float q = eyeDepth(e, xyz[2]);
  eye[2] = truncFloat(q * kFix);
  gPersp.texScale = e.texDepthScale * q;
}

void unDoUV(const Fix1616 uv[2], Fix1616 out[2]) {
  out[0] = truncFloat(static_cast<float>(uv[0]) * gPersp.texScale);
  out[1] = truncFloat(static_cast<float>(uv[1]) * gPersp.texScale);
}
