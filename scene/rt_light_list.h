#pragma once
#include <cstdint>

#include "runtime/object.h"
#include "scene/attr_list.h"
#include "scene/fix_point.h"
#include "scene/light_list.h"

// A light as the shaders use it. Colours are in shading scale, where 128 is
// full strength.
struct RTLight {
  int16_t lightNum;
  int16_t lightType;
  int16_t flags;        // the entry's lightFlags; LT_LOCAL for a spot light without a table
  Fix214 dir[3];        // infinite lights: unit direction; others: per pixel
  Fix214 spotAxis[3];   // spot lights: the negated unit spot direction
  Fix1616 pos[3];       // local and spot lights
  uint8_t lightColour[4];
  uint8_t baseColour[4];  // for the current span; reset from lightColour
  uint8_t colour[4];      // for the current pixel
  Attribute* shadowLink;  // shadow table attribute of the current span
  Attribute* tableAttr;   // spot falloff table attribute: one counted reference, or null
};

struct RTLightList : Object {
  int16_t rtCount;   // lights converted
  RTLight* rtLights;  // room for the light list's numLights; null when 0
};

RTLightList* newRTLightList(int16_t count);
void freeRTLightList(Object* list);

// Loads the spot falloff table of a table attribute and of each attribute of
// its chain that has none loaded yet: 0, or 1 when one of them fails. The
// shading library installs it; without one no spot table can be loaded.
using SpotTableLoader = int (*)(Attribute* tableAttr);
void setSpotTableLoader(SpotTableLoader loader);

// Converts the lights of list (its vertex list is converted to floats).
RTLightList* extractRTLightList(LightList* list);

// Shading scale of a descriptor channel: 255 is 128, the rest halved.
constexpr uint8_t shadingScale(uint8_t c) { return c == 255 ? 128 : uint8_t(c >> 1); }
