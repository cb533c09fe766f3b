#include "shading/shader_base.h"
#include "shading/shader_desc.h"
#include "shading/shaders.h"

// The shadow model has no methods and holds no tables: its spans go to the
// shadow stack with its colour, exponent and polarity.
Shader* newShadowShader(AttrList* list, const AttrDesc* desc) {
  Shader* shader = newShaderBase(list, desc, ShaderBaseSpec{0x0000, false, false, false, false});
  shader->expo = sdExponent(desc);  // the light number, for the shadow stack
  return shader;
}
