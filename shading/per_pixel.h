#pragma once
#include <cstdint>

#include "scene/fix_point.h"
#include "shading/shader.h"
#include "shading/table.h"

// The per-pixel routines the span pipeline runs before a point method. They
// write the shader's and the lights' scratch colours, so a shader serves one
// span at a time.

// For every local or spot light: its direction from the eye-space point, and
// for a spot light its working colour through the falloff table.
void localLights(int count, RTLight* lights, const int32_t eye[3]);
// dir = the 2.14 unit vector from eye towards the light's position (zero
// when they coincide).
void getLocalLiteDir(RTLight* light, const int32_t eye[3]);
// Index into a spot light's 1024-entry falloff table for dir and spotAxis.
int32_t spotIndex(const RTLight* light);

// surfColour = colour with every loaded texture composited over it, front
// of the list first.
void getTexture(Shader* shader, const Fix1616 uv[2], const Fix1616 footprint[2]);
// Darkens the working colour of every light with a linked shadow map.
void getShadows(Shader* shader, const Fix1616 uv[2], const Fix1616 footprint[2], RTLight* lights, int count);
// envColour from the reflection vector (null rotation: none).
void getEnvMap(Shader* shader, EnvRotation rotation, const Fix1616* vector);
