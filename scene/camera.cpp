/*
 * Moves camera records between Camera objects and the 164-byte body of a packet, supplies a
 * default camera, and overlays selected fields of one camera on another. Reading checks the
 * announced length, fetches the whole body into a local array and only then creates the object, so
 * a failed read leaves nothing to free. Writing fills the same layout through the cam_at offsets,
 * so a change to one direction needs the same change in the other.
 */
#include "scene/camera.h"

#include <array>
#include <cstring>

#include "runtime/error.h"
#include "runtime/memory.h"
#include "scene/camera_io.h"

namespace {
void loadVec(const uint8_t* p, uint32_t at, float v[3]) {
  for (uint32_t i = 0; i < 3; ++i) v[i] = le::loadF32(p, at + 4 * i);
}
void storeVec(uint8_t* p, uint32_t at, const float v[3]) {
  for (uint32_t i = 0; i < 3; ++i) le::storeF32(p, at + 4 * i, v[i]);
}
void copyVec(float to[3], const float from[3]) { std::memcpy(to, from, 3 * sizeof(float)); }

// The stream's own error flag outranks the caller's result: a flagged stream gives STREAM_ERROR
// even when failed is 0; otherwise a nonzero failure becomes 1.
int streamResult(const Stream* s, int failed) {
  if (s->flags & STREAM_ERROR) return STREAM_ERROR;
  return failed != 0 ? 1 : 0;
}
}  // namespace

Camera* newCamera() { return newObjectOf<Camera>(freeCamera); }

void freeCamera(Object* camera) { freeBytes(camera); }

Camera* readCamera(Stream* src, const PacketHeader* header) {
  // A longer body is refused as well as a shorter one: only 164 bytes would be consumed, and the
  // rest would be left in the stream.
  if (header != nullptr && header->numBytes != cam_at::body) {
    Error("getCamera: packet body of %lu bytes, a camera has %lu\n", static_cast<unsigned long>(header->numBytes),
          static_cast<unsigned long>(cam_at::body));
    return nullptr;
  }
  std::array<uint8_t, cam_at::body> b;
  if (fetchItem(src, b.data(), b.size()) != 0) {
    // A stream that ends cleanly before an item says nothing itself.
    if (!(src->flags & STREAM_ERROR)) Error("getCamera: stream ends before the camera\n");
    return nullptr;
  }
  Camera* cam = newCamera();
  cam->camType = le::loadI16(b.data(), cam_at::camType);
  cam->camFlags = le::loadU16(b.data(), cam_at::camFlags);
  loadVec(b.data(), cam_at::eye, cam->eye);
  loadVec(b.data(), cam_at::view, cam->view);
  loadVec(b.data(), cam_at::up, cam->up);
  cam->persp = le::loadF32(b.data(), cam_at::persp);
  cam->camParam1 = le::loadF32(b.data(), cam_at::camParam1);
  cam->camParam2 = le::loadF32(b.data(), cam_at::camParam2);
  cam->camParam3 = le::loadF32(b.data(), cam_at::camParam3);
  // The 100 bytes from offset 64 to the end are kept uninterpreted, so that putCameraPac can write
  // them back unchanged.
  std::memcpy(cam->camRest, b.data() + cam_at::rest, kCamRestBytes);
  return cam;
}

Camera* getCamera(Stream* src) { return readCamera(src, nullptr); }

Camera* getDefaultCamera() {
  // The new object is all zero, so only nonzero fields are set: the eye is (0, 0, -16384), the
  // view (0, 0, 1) and up (0, 1, 0).
  Camera* cam = newCamera();
  cam->camType = CAM_PERSPECTIVE;
  cam->camFlags = 1;
  cam->eye[2] = -16384.0f;
  cam->view[2] = 1.0f;
  cam->up[1] = 1.0f;
  cam->persp = 2.0f;
  cam->camParam1 = 16384.0f;
  cam->camParam2 = 384.0f;
  cam->camParam3 = 48384.0f;
  return cam;
}

void changeCamera(Camera* camera, const Camera* change) {
  // The change's camFlags is read as a mask of groups, while the target's camFlags is edited as
  // flags of its own; the group bits are not copied into it.
  const uint16_t groups = change->camFlags;
  if (groups & CAM_EYE) {
    copyVec(camera->eye, change->eye);
    camera->camFlags &= uint16_t(~0xc);
  }
  if (groups & CAM_VIEW) {
    copyVec(camera->view, change->view);
    // Bits 0, 2 and 3 are cleared, then bit 0 is taken from the change: camFlags 0xf with groups
    // 0x21 becomes 0x2 | 0x1 = 0x3.
    camera->camFlags = uint16_t((camera->camFlags & ~0xd) | (groups & 0x1));
  }
  if (groups & CAM_UP) {
    copyVec(camera->up, change->up);
    camera->camFlags &= uint16_t(~0x4);
  }
  if (groups & CAM_PERSP) {
    camera->persp = change->persp;
    camera->camFlags &= uint16_t(~0x2);
    // The type follows the new persp value, so 2.0 gives CAM_PERSPECTIVE while 0.0 or a negative
    // value gives CAM_PARALLEL. Without the CAM_PERSP group the old type stays.
    camera->camType = camera->persp > 0.0f ? CAM_PERSPECTIVE : CAM_PARALLEL;
  }
  if (groups & CAM_PARAM1) camera->camParam1 = change->camParam1;
  if (groups & CAM_PARAM2) camera->camParam2 = change->camParam2;
  if (groups & CAM_PARAM3) camera->camParam3 = change->camParam3;
}

int putCameraPac(Stream* dst, const Camera* camera, int minor, int value) {
  PacketHeader header{};
  initTag(&header.tag, PAC_CAMERA, minor, value);
  header.numBytes = cam_at::body;
  if (putPacketHeader(dst, &header) != 0) return streamResult(dst, 1);
  std::array<uint8_t, cam_at::body> b{};  // the object header is not significant: zeros
  le::storeI16(b.data(), cam_at::camType, camera->camType);
  le::storeU16(b.data(), cam_at::camFlags, camera->camFlags);
  storeVec(b.data(), cam_at::eye, camera->eye);
  storeVec(b.data(), cam_at::view, camera->view);
  storeVec(b.data(), cam_at::up, camera->up);
  le::storeF32(b.data(), cam_at::persp, camera->persp);
  le::storeF32(b.data(), cam_at::camParam1, camera->camParam1);
  le::storeF32(b.data(), cam_at::camParam2, camera->camParam2);
  le::storeF32(b.data(), cam_at::camParam3, camera->camParam3);
  std::memcpy(b.data() + cam_at::rest, camera->camRest, kCamRestBytes);
  return streamResult(dst, storeItem(dst, b.data(), b.size()));
}
