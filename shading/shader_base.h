#pragma once
#include <cstdint>

#include "shading/shader.h"

// What every constructor does first: the object with attribute type, ID and
// flags from the descriptor, its colour, the table list of the descriptor's
// link (when the shader takes tables), and varMask (0 with FACET).
struct ShaderBaseSpec {
  uint16_t varMask;    // the model's own span variables
  bool takesTables;    // false: no table list (shadow)
  bool hasStuffSpan;
  bool hasPoint;
  bool hasInit;
};
Shader* newShaderBase(AttrList* list, const AttrDesc* desc, const ShaderBaseSpec& spec);

// Free methods: drop the table list, then the object; or only the object.
void freeShader(Object* shader);
void freeShaderObject(Object* shader);

// Placeholders for methods a model does not have yet: each reports itself.
int noShaderInit(Shader* shader, int parallel, RTLightList* rtLights, int loadTables, Dictionary* tables);
void noShaderStuffSpan(Span* span, const PEN* left, const PEN* right);
void noShaderPoint(Shader* shader, const Fix1616* a, const Fix1616* b, const Fix1616* c, RTLight* lights,
                   int count, uint8_t colourOut[4], uint8_t filterOut[4]);
