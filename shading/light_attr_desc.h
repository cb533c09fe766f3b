#pragma once
#include <cstdint>

#include "scene/attr_desc.h"

// A new 18-byte light attribute descriptor owned by the caller: the colour
// (255 per channel is full strength), the strength as float32 and the index
// of the spot falloff table attribute (-1: none) as link.
AttrDesc* newLightAttrDesc(const uint8_t colour[4], double value, int16_t tableIndex);
