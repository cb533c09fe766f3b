/*
 * Sets up the three-light gouraud model. newGourShader installs the init, span and point methods;
 * stuffGourSpan loads the span's variables from its two edges, and gourPoint passes the light
 * terms to gourColour for the lit result.
 */
#include <cstring>

#include "scene/rt_light_list.h"
#include "shading/gour_colour.h"
#include "shading/shader_base.h"
#include "shading/shader_desc.h"
#include "shading/shader_methods.h"
#include "shading/shaders.h"
#include "shading/stuff_span.h"
#include "shading/table_shader.h"

// The gouraud model: the pre-shader's light terms of up to three lights,
// interpolated along the span.
Shader* newGourShader(AttrList* list, const AttrDesc* desc) {
  Shader* shader = newShaderBase(list, desc, ShaderBaseSpec{0x0007, true, true, true, true});
  shader->init = initGourShader;
  shader->stuffSpan = stuffGourSpan;
  shader->point = gourPoint;
  shader->ka = coefficient(sdAmbient(desc), 255.0f);
  // gourColour caps the summed diffuse light at kd before adding ka, so extra lights cannot lift
  // the factor above kd + ka.
  shader->kd = coefficient(sdDiffuse(desc), 255.0f);
  // gourPoint reads surfColour, not colour, so an untextured pixel takes its base from this copy.
  std::memcpy(shader->surfColour, shader->colour, 4);
  return shader;
}

int initGourShader(Shader* shader, int parallel, RTLightList* rtLights, int loadTables, Dictionary* tables) {
  initTableShader(shader, parallel, rtLights);
  if (loadTables != 0) getShaderTables(shader, tables);
  return 0;
}

void stuffGourSpan(Span* span, const PEN* left, const PEN* right) {
  static constexpr FieldToVar kMap[] = {{2, 0}, {3, 1}, {5, 2}};
  stuffVars(span, left, right, kMap);
}

void gourPoint(Shader* shader, const Fix1616* a, const Fix1616*, const Fix1616*, RTLight* lights, int count,
               uint8_t colourOut[4], uint8_t filterOut[4]) {
  gourColour(shader, a, lights, count, colourOut);
  std::memcpy(filterOut, shader->surfColour, 4);
}
