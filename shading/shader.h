#pragma once
#include <cstdint>

#include "scene/attr_list.h"
#include "scene/fix_point.h"

struct Span;
struct PEN;
struct Dictionary;
struct RTLightList;
struct RTLight;
struct Shader;

// init (shader, parallel, run-time lights, load tables); 0 on success.
using ShaderInitFn = int (*)(Shader* shader, int parallel, RTLightList* rtLights, int loadTables, Dictionary* tables);
// Loads the shader's span variables from the two edges of a span.
using StuffSpanFn = void (*)(Span* span, const PEN* left, const PEN* right);
// Colour of one point: A and B hold three 16.16 values, C one; each shader
// uses their integer parts.
using ShaderPointFn = void (*)(Shader* shader, const Fix1616* a, const Fix1616* b, const Fix1616* c,
                               RTLight* lights, int count, uint8_t colourOut[4], uint8_t filterOut[4]);

// flags: the descriptor's shader flags plus run-time bits.
inline constexpr uint8_t FACET = 0x01;            // inputs from the facet record, not interpolated
inline constexpr uint8_t INITED = 0x02;           // init has run
inline constexpr uint8_t ENV_NO_VIEW = 0x04;      // environment lookups ignore the view rotation
inline constexpr uint8_t CINTERP = 0x08;          // pre-shader: colours are interpolated
inline constexpr uint8_t SHADOW_POLARITY = 0x10;  // which way a shadow face counts

// features
inline constexpr uint16_t PARALLEL = 0x01;
inline constexpr uint16_t TEXTURE = 0x02;
inline constexpr uint16_t FOOTPRINT = 0x04;
inline constexpr uint16_t ENVMAP = 0x08;
inline constexpr uint16_t METAL_TABLE = 0x10;
inline constexpr uint16_t LOCAL_LIGHTS = 0x40;
inline constexpr uint16_t SHADOWS = 0x80;

// A shader built from a descriptor; attrType is ATTR_SHADER. A method a
// shader has not got yet holds a placeholder that reports it.
struct Shader : Attribute {
  Attribute* tableList;  // first table attribute of the descriptor's link (a reference), or null
  uint16_t varMask;      // span variables interpolated: bit i = variable i
  uint8_t flags;
  uint8_t shaderID;
  ShaderInitFn init;
  StuffSpanFn stuffSpan;  // null: none
  ShaderPointFn point;    // null: none
  uint8_t colour[4];      // also the filter colour of every pixel
  Attribute* texList;
  Attribute* envAttr;
  const void* envTable;
  Attribute* hiliteAttr;
  const uint8_t* hiliteTbl;
  int16_t hiliteLen;
  Attribute* metalAttr;
  const uint8_t* metalTbl;
  Attribute* shadowList;
  uint16_t features;
  int16_t nLights;
  RTLight* lights;
  uint8_t envColour[4];
  uint8_t surfColour[4];
  int16_t ka, kd, ks;  // in each shader's own fixed-point scale
  int16_t expo;
  int32_t hiliteScale;
  int16_t hiliteMin;     // 4.12: the smallest cosine that can give a highlight
};
