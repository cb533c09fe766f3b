#include <cstring>

#include "shading/shader_base.h"
#include "shading/shader_methods.h"
#include "shading/shaders.h"
#include "shading/table_shader.h"

// The flat model: no span variables and no point method. Its surface colour
// starts as its colour, so that a flat span sampled per pixel without a
// texture still shows it.
Shader* newFlatShader(AttrList* list, const AttrDesc* desc) {
  Shader* shader = newShaderBase(list, desc, ShaderBaseSpec{0x0000, true, false, false, true});
  shader->init = initFlatShader;
  std::memcpy(shader->surfColour, shader->colour, 4);
  return shader;
}

int initFlatShader(Shader* shader, int parallel, RTLightList* rtLights, int loadTables, Dictionary* tables) {
  initTableShader(shader, parallel, rtLights);
  if (loadTables != 0) getShaderTables(shader, tables);
  shader->features &= static_cast<uint16_t>(~LOCAL_LIGHTS);
  return 0;
}
