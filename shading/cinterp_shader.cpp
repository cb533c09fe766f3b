/*
 * Builds and runs a model that does no lighting: each pixel takes the colour interpolated from the
 * vertices. The span step loads variables 0 to 3, and the point method takes three channels from a
 * and the fourth from b.
 */
#include <cstring>

#include "shading/shader_base.h"
#include "shading/shader_methods.h"
#include "shading/shaders.h"
#include "shading/stuff_span.h"
#include "shading/table_shader.h"

// The colour-interpolating model: colours baked per vertex, interpolated.
Shader* newCInterpShader(AttrList* list, const AttrDesc* desc) {
  // Mask bits 0 to 3 are the variables stuffCInterpSpan fills, so the mask and its map must change
  // together.
  Shader* shader = newShaderBase(list, desc, ShaderBaseSpec{0x000F, true, true, true, true});
  shader->init = initCInterpShader;
  shader->stuffSpan = stuffCInterpSpan;
  shader->point = cinterpPoint;
  std::memcpy(shader->surfColour, shader->colour, 4);
  return shader;
}

int initCInterpShader(Shader* shader, int parallel, RTLightList* rtLights, int loadTables, Dictionary* tables) {
  initTableShader(shader, parallel, rtLights);
  if (loadTables != 0) getShaderTables(shader, tables);
  return 0;
}

void stuffCInterpSpan(Span* span, const PEN* left, const PEN* right) {
  static constexpr FieldToVar kMap[] = {{2, 0}, {3, 1}, {5, 2}, {6, 3}};
  stuffVars(span, left, right, kMap);
}

namespace {
// Limits before narrowing: a bare cast would turn 256 into 0 and -1 into 255.
uint8_t clampByte(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }
}  // namespace

void cinterpPoint(Shader* shader, const Fix1616* a, const Fix1616* b, const Fix1616*, RTLight*, int,
                  uint8_t colourOut[4], uint8_t filterOut[4]) {
  for (int c = 0; c < 3; ++c) colourOut[c] = clampByte(intPart(a[c]));
  colourOut[3] = clampByte(intPart(b[0]));
  // The filter is the constant surface colour, not the interpolated one.
  std::memcpy(filterOut, shader->surfColour, 4);
}
