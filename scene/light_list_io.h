#pragma once
#include "scene/light_list.h"
#include "scene/packet.h"

// getLightList that also checks the body against the packet's length; the
// packet reader uses it. Null header: the length is not known.
LightList* readLightList(Stream* src, const PacketHeader* header);
