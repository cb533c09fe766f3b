#pragma once
#include "importer/vec3.h"

// What the user asked for; unset parts are derived from the model's box.
struct CameraSpec {
  bool haveEye = false, haveTarget = false;
  Vec3 eye, target;
  Vec3 up{0, 1, 0};
  float fovY = 45.0f;       // degrees, vertical
  int width = 640, height = 480;  // raster the picture is meant for: its aspect
  float nearZ = 0, farZ = 0;      // 0: fitted to the model
  // An orthographic view: parallel lines of sight along the view
  // direction. orthoHalf is half the narrower side of the view in the
  // model's units; 0: what the field of view spans at the target's distance.
  bool ortho = false;
  float orthoHalf = 0;
  const char* program = "modelimport";  // named at the start of messages
};

// The eye frame: x right, y up, z along the view direction, so depths grow
// away from the eye. xScale and yScale turn eye x / z and y / z into device
// coordinates (-1..1 across the raster), with square pixels; in an
// orthographic view they turn eye x and y themselves.
struct View {
  Vec3 eye, right, up, forward;
  float nearZ, farZ;
  float xScale, yScale;
  int width, height;
  bool ortho = false;
  float orthoHalf = 0;  // orthographic: half the narrower side, as worked out
};

// What eye x and y are divided by on their way to the device: the depth,
// or 1 in an orthographic view.
inline float deviceDivisor(const View& view, float z) { return view.ortho ? 1.0f : z; }

// 0, or 1 after a message (eye on the target, up along the view, bad field
// of view, raster or depth range).
int setupView(const CameraSpec& spec, Vec3 boxMin, Vec3 boxMax, View* view);
Vec3 toEye(const View& view, Vec3 world);
Vec3 normalToEye(const View& view, Vec3 normal);
