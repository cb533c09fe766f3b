#pragma once
#include "scene/camera.h"
#include "scene/packet.h"

using CameraAction = int (*)(Camera* camera, Stream* dst, const PacketHeader* header, PacketContext* ctx);

// Reader: the current camera (the default one until a file brings its own)
// and the change record applied to each camera that becomes current.
struct CAMReaderState {
  CameraAction action;
  Camera* currCAM;  // one counted reference, or null
  Camera* change;   // one counted reference, or null
};

void initGetCAM(PacketContext* ctx, CameraAction action, Camera* change);
int getCAMPac(Stream* src, Stream* dst, const PacketHeader* header, PacketContext* ctx);
// Ends the program with code 56 when there is no current camera.
Camera* getCurrCAM(const PacketContext* ctx);
void freeGetCAM(PacketContext* ctx);

inline constexpr int kNoCameraExit = 56;

// The action form of the writer: minor and value from the handled packet;
// nothing without dst.
int putCAMPac(Camera* camera, Stream* dst, const PacketHeader* header, PacketContext* ctx);
