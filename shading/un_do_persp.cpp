/*
 * Takes span points from screen space back to eye space. The parallel form is a scale and offset
 * per axis; the perspective form first recovers the eye depth, which then scales x and y and also
 * sets the texture scale. unDoUV multiplies by that stored scale, so unDoXYZPersp or unDoZ must
 * have run for the same pixel before it.
 */
#include "shading/un_do_persp.h"

#include "scene/trunc_float.h"

namespace {
inline constexpr float kFix = 65536.0f;
inline constexpr float kUnFix = 1.0f / 65536.0f;

// The eye depth of a screen depth under perspective.
float eyeDepth(const EyeMap& e, int32_t z) {
  // With eyeZScale -2 and eyeZOffset 1, a screen depth of 0.5 gives -2 / (0.5 - 1) = 4.
  return e.eyeZScale / (static_cast<float>(z) * kUnFix - e.eyeZOffset);
}
}  // namespace

void unDoXYZParallel(const EyeMap& e, const int32_t xyz[3], int32_t eye[3]) {
  eye[0] = truncFloat(static_cast<float>(xyz[0]) * e.eyeXScale + e.eyeXOffset);
  eye[1] = truncFloat(static_cast<float>(xyz[1]) * e.eyeYScale + e.eyeYOffset);
  eye[2] = truncFloat(static_cast<float>(xyz[2]) * e.eyeZScale + e.eyeZOffset);
}

void unDoXYZPersp(const EyeMap& e, const int32_t xyz[3], int32_t eye[3], PerspState* persp) {
  const float x = static_cast<float>(xyz[0]);
  const float y = static_cast<float>(xyz[1]);
  const float q = eyeDepth(e, xyz[2]);
  eye[0] = truncFloat((x * kUnFix - e.eyeXOffset) * q * e.eyeXScale * kFix);
  eye[1] = truncFloat((y * kUnFix - e.eyeYOffset) * q * e.eyeYScale * kFix);
  eye[2] = truncFloat(q * kFix);
  persp->texScale = e.texDepthScale * q;
}

void unDoXYZ(ShadeFrame* frame, const int32_t xyz[3], int32_t eye[3]) {
  if (frame->parallel) {
    // This branch leaves persp.texScale as it was.
    unDoXYZParallel(frame->eye, xyz, eye);
  } else {
    unDoXYZPersp(frame->eye, xyz, eye, &frame->persp);
  }
}

// eye[0] and eye[1] are not written.
void unDoZ(const EyeMap& e, const int32_t xyz[3], int32_t eye[3], PerspState* persp) {
  const float q = eyeDepth(e, xyz[2]);
  eye[2] = truncFloat(q * kFix);
  persp->texScale = e.texDepthScale * q;
}

void unDoUV(const PerspState& persp, const Fix1616 uv[2], Fix1616 out[2]) {
  out[0] = truncFloat(static_cast<float>(uv[0]) * persp.texScale);
  out[1] = truncFloat(static_cast<float>(uv[1]) * persp.texScale);
}
