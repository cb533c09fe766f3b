#include "shading/shader_base.h"
#include "shading/shaders.h"

// The metal model: the common part, with placeholders that report the
// methods it has not got yet.
Shader* newMetalShader(AttrList* list, const AttrDesc* desc) {
  return newShaderBase(list, desc, ShaderBaseSpec{0x2038, true, true, true, true});
}
