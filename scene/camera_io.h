#pragma once
#include "scene/camera.h"
#include "scene/packet.h"

// getCamera that also checks the packet's length; null header: not known.
Camera* readCamera(Stream* src, const PacketHeader* header);
