/*
 * Keeps the current camera and an optional change record in the PacketContext, each as a counted
 * reference. initGetCAM starts from the default camera and applies the change at once; getCAMPac
 * applies the same change to a camera it has read before the action sees it. freeGetCAM drops both
 * references and the action.
 */
#include "scene/camera_packets.h"

#include "runtime/error.h"
#include "runtime/exit.h"
#include "scene/camera_io.h"
#include "scene/packet_context.h"

void initGetCAM(PacketContext* ctx, CameraAction action, Camera* change) {
  CAMReaderState& reader = ctx->camReader;
  dropRef(reader.currCAM);
  dropRef(reader.change);
  reader.action = action;
  reader.currCAM = getDefaultCamera();
  takeRef(reader.currCAM);
  if (change != nullptr) {
    takeRef(change);
    reader.change = change;
    changeCamera(reader.currCAM, change);
  }
}

int getCAMPac(Stream* src, Stream* dst, const PacketHeader* header, PacketContext* ctx) {
  CAMReaderState& reader = ctx->camReader;
  Camera* cam = readCurrent(reader.currCAM, [&] { return readCamera(src, header); });
  // A failed read leaves before the change or the action can run.
  if (cam == nullptr) return 1;
  if (reader.change != nullptr) changeCamera(cam, reader.change);
  return reader.action != nullptr ? reader.action(cam, dst, header, ctx) : 0;
}

Camera* getCurrCAM(const PacketContext* ctx) {
  const CAMReaderState& reader = ctx->camReader;
  if (reader.currCAM == nullptr) {
    Error("getCurrCAM: no camera!\n");
    ourExit(kNoCameraExit);
  }
  return reader.currCAM;
}

void freeGetCAM(PacketContext* ctx) {
  CAMReaderState& reader = ctx->camReader;
  dropRef(reader.currCAM);
  dropRef(reader.change);
  reader.action = nullptr;
}

int putCAMPac(Camera* camera, Stream* dst, const PacketHeader* header, PacketContext*) {
  // Tested first, so header is not looked at without an output.
  if (dst == nullptr) return 0;
  const PacketTag* tag = getTag(header);
  return putCameraPac(dst, camera, tag->minor, tag->value);
}
