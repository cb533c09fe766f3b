/*
 * Builds the common fields of a shader from its descriptor and supplies placeholder methods.
 * newShaderBase installs a placeholder for each method the spec asks for and leaves the others
 * null, which callers test for. The free method it picks matches whether the shader may hold a
 * table reference.
 */
#include "shading/shader_base.h"

#include <cstring>

#include "runtime/error.h"
#include "runtime/memory.h"
#include "shading/shader_desc.h"

Shader* newShaderBase(AttrList* list, const AttrDesc* desc, const ShaderBaseSpec& spec) {
  Shader* shader = newObjectOf<Shader>(spec.takesTables ? freeShader : freeShaderObject);
  shader->attrType = ATTR_SHADER;
  shader->shaderID = sdShaderID(desc);
  shader->flags = sdShaderFlags(desc);
  std::memcpy(shader->colour, sdColour(desc), 4);
  const int16_t link = descLink(desc);
  // A link of -1 means no table list. The reference taken here is the one freeShader releases.
  if (spec.takesTables && link != -1) {
    Attribute* tables = getAttrByIndex(list, nullptr, link);
    if (tables != nullptr) takeRef(tables);
    shader->tableList = tables;
  }
  // A FACET shader reads the facet record, so none of the model's own variables need
  // interpolating.
  shader->varMask = (shader->flags & FACET) ? 0 : spec.varMask;
  shader->init = spec.hasInit ? noShaderInit : nullptr;
  shader->stuffSpan = spec.hasStuffSpan ? noShaderStuffSpan : nullptr;
  shader->point = spec.hasPoint ? noShaderPoint : nullptr;
  return shader;
}

void freeShader(Object* object) {
  auto* shader = static_cast<Shader*>(object);
  if (shader->tableList != nullptr) releaseRef(shader->tableList);
  freeBytes(shader);
}

void freeShaderObject(Object* object) { freeBytes(object); }

int noShaderInit(Shader* shader, int, RTLightList*, int, Dictionary*) {
  Error("init: no method found for shader (%d)\n", shader->shaderID);
  return 1;
}

void noShaderStuffSpan(Span*, const PEN*, const PEN*) { Error("stuffSpan: no method found for shader\n"); }

void noShaderPoint(Shader* shader, const Fix1616*, const Fix1616*, const Fix1616*, RTLight*, int,
                   uint8_t colourOut[4], uint8_t filterOut[4]) {
  // Both outputs are still written, so the caller gets a defined colour after the error.
  Error("point: no method found for shader (%d)\n", shader->shaderID);
  std::memcpy(colourOut, shader->colour, 4);
  std::memcpy(filterOut, shader->colour, 4);
}
