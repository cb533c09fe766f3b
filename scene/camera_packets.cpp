#include "scene/camera_packets.h"

#include "runtime/error.h"
#include "runtime/exit.h"
#include "scene/camera_io.h"

namespace {
CAMReaderState gReader;

void dropRef(Camera*& camera) {
  if (camera != nullptr) releaseRef(camera);
  camera = nullptr;
}
}  // namespace

void initGetCAM(CameraAction action, Camera* change) {
  dropRef(gReader.currCAM);
  dropRef(gReader.change);
  gReader.action = action;
  gReader.currCAM = getDefaultCamera();
  takeRef(gReader.currCAM);
  if (change != nullptr) {
    takeRef(change);
    gReader.change = change;
    changeCamera(gReader.currCAM, change);
  }
}

int getCAMPac(Stream* src, Stream* dst, const PacketHeader* header, void* argument) {
  Camera* cam = readCamera(src, header);
  if (cam == nullptr) return 1;
  dropRef(gReader.currCAM);
  takeRef(cam);
  gReader.currCAM = cam;
  if (gReader.change != nullptr) changeCamera(cam, gReader.change);
  return gReader.action != nullptr ? gReader.action(cam, dst, header, argument) : 0;
}

Camera* getCurrCAM() {
  if (gReader.currCAM == nullptr) {
    Error("getCurrCAM: no camera!\n");
    ourExit(kNoCameraExit);
  }
  return gReader.currCAM;
}

void freeGetCAM() {
  dropRef(gReader.currCAM);
  dropRef(gReader.change);
  gReader.action = nullptr;
}

int putCAMPac(Camera* camera, Stream* dst, const PacketHeader* header, void*) {
  if (dst == nullptr) return 0;
  const PacketTag* tag = getTag(header);
  return putCameraPac(dst, camera, tag->minor, tag->value);
}
