/*
 * Sets up a model that ignores the lights. Its point method hands back one constant colour as both
 * colour and filter, while the span step still carries a vector in variables 3 to 5. The init step
 * decides whether the point method is kept.
 */
#include <cstring>

#include "shading/shader_base.h"
#include "shading/shader_methods.h"
#include "shading/shaders.h"
#include "shading/stuff_span.h"
#include "shading/table_shader.h"

// The environment model: the colour its table gives the interpolated
// reflection vector, looked up without the view rotation.
Shader* newEnvShader(AttrList* list, const AttrDesc* desc) {
  // Mask 0x0038 is bits 3, 4 and 5, the targets of the map in stuffEnvSpan.
  Shader* shader = newShaderBase(list, desc, ShaderBaseSpec{0x0038, true, true, true, true});
  shader->init = initEnvShader;
  shader->stuffSpan = stuffEnvSpan;
  shader->point = envPoint;
  std::memcpy(shader->envColour, shader->colour, 4);
  shader->envAttr = nullptr;
  shader->flags |= ENV_NO_VIEW;
  return shader;
}

int initEnvShader(Shader* shader, int parallel, RTLightList* rtLights, int loadTables, Dictionary* tables) {
  initTableShader(shader, parallel, rtLights);
  if (loadTables != 0) getShaderTables(shader, tables);
  // Tested after the table setup above, so that the decision sees the features as those calls
  // leave them.
  if ((shader->features & ENVMAP) == 0) shader->point = nullptr;  // drawn as a flat shader
  // Cleared last, so these stay off whatever the calls above turned on.
  shader->features &= static_cast<uint16_t>(~(SHADOWS | LOCAL_LIGHTS | TEXTURE));
  return 0;
}

void stuffEnvSpan(Span* span, const PEN* left, const PEN* right) {
  static constexpr FieldToVar kMap[] = {{2, 3}, {3, 4}, {5, 5}};
  stuffVars(span, left, right, kMap);
}

void envPoint(Shader* shader, const Fix1616*, const Fix1616*, const Fix1616*, RTLight*, int, uint8_t colourOut[4],
              uint8_t filterOut[4]) {
  std::memcpy(colourOut, shader->envColour, 4);
  std::memcpy(filterOut, shader->envColour, 4);
}
