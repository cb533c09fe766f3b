#pragma once
#include <cstdint>

#include "runtime/object.h"
#include "scene/stream.h"

inline constexpr int16_t CAM_PARALLEL = 1;
inline constexpr int16_t CAM_PERSPECTIVE = 2;

// Groups of a change record's camFlags: which fields changeCamera copies.
inline constexpr uint16_t CAM_EYE = 0x10;
inline constexpr uint16_t CAM_VIEW = 0x20;
inline constexpr uint16_t CAM_UP = 0x40;
inline constexpr uint16_t CAM_PERSP = 0x80;
inline constexpr uint16_t CAM_PARAM1 = 0x100;
inline constexpr uint16_t CAM_PARAM2 = 0x200;
inline constexpr uint16_t CAM_PARAM3 = 0x400;

// Camera packets (major 6): the 164-byte body.
namespace cam_at {
inline constexpr uint32_t camType = 8, camFlags = 10, eye = 12, view = 24, up = 36, persp = 48, camParam1 = 52,
                          camParam2 = 56, camParam3 = 60, rest = 64, body = 164;
}
inline constexpr uint32_t kCamRestBytes = 100;

// Only camType means anything to the programs; the rest is carried.
struct Camera : Object {
  int16_t camType;
  uint16_t camFlags;  // a change record: the groups to change
  float eye[3];
  float view[3];
  float up[3];
  float persp;  // > 0.0: perspective
  float camParam1;
  float camParam2;
  float camParam3;
  uint8_t camRest[kCamRestBytes];
};

Camera* newCamera();  // all zero
void freeCamera(Object* camera);
Camera* getCamera(Stream* src);  // one body; the packet header already consumed
Camera* getDefaultCamera();
void changeCamera(Camera* camera, const Camera* change);
int putCameraPac(Stream* dst, const Camera* camera, int minor, int value);
