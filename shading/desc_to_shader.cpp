/*
 * Picks a constructor by the descriptor's shader ID and calls it. A descriptor that is too short
 * gives null, while an unknown ID is reported and still yields a flat shader.
 */
#include "runtime/error.h"
#include "shading/shader_desc.h"
#include "shading/shaders.h"

namespace {
struct ShaderCtor {
  int id;
  NewShaderFn make;
};
// Searched by id, so the order of rows is free; a new model needs its row here.
constexpr ShaderCtor kCtors[] = {
    {1, newFlatShader},  {2, newGourShader},   {3, newPhongShader},   {4, newMetalShader},
    {5, newEnvShader},   {6, newShadowShader}, {7, newCInterpShader},
};
}  // namespace

NewShaderFn getNewShaderMth(int id) {
  for (const ShaderCtor& c : kCtors)
    if (c.id == id) return c.make;
  Error("getNewShaderMth: unknown shaderID (%d)\n", id);
  return newFlatShader;
}

Attribute* descToShader(AttrList* list, const AttrDesc* desc) {
  // Every constructor reads the model fields up to the exponent.
  if (descLength(desc) < kShaderDescBytes) {
    Error("descToShader: shader descriptor of %ld bytes (%ld expected)\n", static_cast<long>(descLength(desc)),
          static_cast<long>(kShaderDescBytes));
    return nullptr;
  }
  return getNewShaderMth(sdShaderID(desc))(list, desc);
}
