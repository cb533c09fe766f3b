// Placing the camera: the default view fits the model; bad requests fail.
#include "importer/camera.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/runtime/test_support.h"

namespace {

// Checks setupView and the eye-space transforms built from the View it fills. Valid requests
// return 0, and box corners or single vectors are then carried through toEye and normalToEye to
// test depth range, screen bounds and axis directions. Refused requests return 1 and must each
// report an exact message.
TEST(SetupView, DefaultEyeSeesTheWholeBox) {
  const Vec3 lo{-3, 10, 2}, hi{5, 12, 20};
  for (const auto& [w, h] : {std::pair{640, 480}, std::pair{100, 400}}) {
    SCOPED_TRACE(w);
    View view;
    CameraSpec spec;
    spec.width = w;
    spec.height = h;
    ASSERT_EQ(setupView(spec, lo, hi, &view), 0);
    // At 640 by 480 this makes xScale three quarters of yScale; at 100 by 400 it is four times
    // yScale.
    EXPECT_FLOAT_EQ(view.xScale * w, view.yScale * h) << "square pixels";
    for (int corner = 0; corner < 8; ++corner) {
      // Each bit of corner picks hi or lo for one axis: corner 5 (binary 101) gives (5, 10, 20).
      const Vec3 p = toEye(view, {corner & 1 ? hi.x : lo.x, corner & 2 ? hi.y : lo.y, corner & 4 ? hi.z : lo.z});
      EXPECT_GE(p.z, view.nearZ);
      EXPECT_LE(p.z, view.farZ);
      EXPECT_LE(std::fabs(view.xScale * p.x / p.z), 1.0f);
      EXPECT_LE(std::fabs(view.yScale * p.y / p.z), 1.0f);
    }
  }
}

TEST(SetupView, EyeFrameHasXRightYUpZForward) {
  CameraSpec spec;
  spec.haveEye = spec.haveTarget = true;
  spec.eye = {0, 0, 10};
  spec.target = {0, 0, 0};
  View view;
  ASSERT_EQ(setupView(spec, {-1, -1, -1}, {1, 1, 1}, &view), 0);
  const Vec3 p = toEye(view, {1, 2, 0});
  EXPECT_FLOAT_EQ(p.x, 1);
  EXPECT_FLOAT_EQ(p.y, 2);
  EXPECT_FLOAT_EQ(p.z, 10);
  // Forward runs from z = 10 towards the origin, so world +z comes out as -1.
  const Vec3 n = normalToEye(view, {0, 0, 1});  // facing the eye
  EXPECT_FLOAT_EQ(n.z, -1);
}

TEST(SetupView, RefusesImpossibleCameras) {
  CapturedMessages messages;
  struct Case {
    const char* why;
    CameraSpec spec;
    const char* message;
  };
  CameraSpec sameSpot;
  sameSpot.haveEye = sameSpot.haveTarget = true;
  sameSpot.eye = sameSpot.target = {1, 1, 1};
  // No target is set here, so the view direction depends on the one setupView picks.
  CameraSpec upAlongView;
  upAlongView.haveEye = true;
  upAlongView.eye = {0, 5, 0};
  CameraSpec wideOpen;
  wideOpen.fovY = 180;
  CameraSpec nearBeyondFar;
  nearBeyondFar.nearZ = 5;
  nearBeyondFar.farZ = 4;
  const Case cases[] = {
      {"eye on the target", sameSpot, "modelimport: eye and target are the same point\n"},
      {"up along the view", upAlongView, "modelimport: up vector is zero or along the view direction\n"},
      {"field of view too wide", wideOpen, "modelimport: field of view 180 is not between 0.5 and 170 degrees\n"},
      {"far before near", nearBeyondFar, "modelimport: far plane (4) is not beyond the near plane (5)\n"},
  };
  std::string want;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    View view;
    EXPECT_EQ(setupView(c.spec, {-1, -1, -1}, {1, 1, 1}, &view), 1);
    want += c.message;
  }
  // Compared once after the loop, so a missing, extra or reordered message fails too.
  EXPECT_EQ(messages.text(), want);
}

}  // namespace
