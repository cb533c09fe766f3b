#pragma once
#include <cstdint>

#include "shading/fast_math.h"
#include "shading/shader.h"

// The methods of the phong and metal models, and what they share.
int initPhongShader(Shader* shader, int parallel, RTLightList* rtLights, int loadTables, Dictionary* tables);
void stuffPhongSpan(Span* span, const PEN* left, const PEN* right);
void phongPoint(Shader* shader, const Fix1616* a, const Fix1616* b, const Fix1616* c, RTLight* lights, int count,
                uint8_t colourOut[4], uint8_t filterOut[4]);

int initMetalShader(Shader* shader, int parallel, RTLightList* rtLights, int loadTables, Dictionary* tables);
void stuffMetalSpan(Span* span, const PEN* left, const PEN* right);
void metalPoint(Shader* shader, const Fix1616* a, const Fix1616* b, const Fix1616* c, RTLight* lights, int count,
                uint8_t colourOut[4], uint8_t filterOut[4]);

// x is 32-bit, y 16-bit: (x x y) >> 16 unsigned and sign-extended when x
// fits 16 bits; y when x is larger; 0 when x is negative.
int16_t mulDotColor(int32_t x, int16_t y);

// The common start of both inits: the tables, and LOCAL_LIGHTS (with x and
// depth interpolated) when any light is local or a spot.
void initHiliteShader(Shader* shader, int parallel, RTLightList* rtLights, int loadTables, Dictionary* tables);
// The cosine of the vector set up with initGetDot and a light, clamped to
// -4095..4095.
int32_t lightCosine(DotState* dot, const RTLight& light);
// The shader's highlight table entry for cosine d >= hiliteMin.
uint8_t hiliteOf(const Shader* shader, int32_t d);
