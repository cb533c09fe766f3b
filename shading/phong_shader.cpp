#include "shading/shader_base.h"
#include "shading/shaders.h"

// The phong model: the common part, with placeholders that report the
// methods it has not got yet.
Shader* newPhongShader(AttrList* list, const AttrDesc* desc) {
  return newShaderBase(list, desc, ShaderBaseSpec{0x003F, true, true, true, true});
}
