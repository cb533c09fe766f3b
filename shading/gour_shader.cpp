/*
 * Lights each pixel from terms already worked out at the vertices, so no normal is needed here.
 * The span step loads one term per light into variables 0 to 2. The point method weights them by
 * kd and the light colours, adds ka and scales the surface colour by the result.
 */
#include <cstring>

#include "scene/rt_light_list.h"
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
  shader->kd = coefficient(sdDiffuse(desc), 255.0f);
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

namespace {
inline constexpr int kGourLights = 3;
// Light colour bytes of 128 and more are full strength.
inline constexpr int kFullLight = 128;

uint8_t clampByte(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }
}  // namespace

void gourPoint(Shader* shader, const Fix1616* a, const Fix1616*, const Fix1616*, RTLight* lights, int count,
               uint8_t colourOut[4], uint8_t filterOut[4]) {
  int32_t sum[3] = {0, 0, 0};
  // There are just three interpolated terms, so lights beyond the third add nothing.
  const int n = count < kGourLights ? count : kGourLights;
  for (int i = 0; i < n; ++i) {
    const int32_t term = intPart(a[i]);  // (N.L)^2 x 256
    if (term <= 0) continue;
    // With kd 160 and term 128, t is 80; a light byte of 64 then adds (64 * 80) >> 7 = 40.
    const int32_t t = (int32_t{shader->kd} * term) >> 8;
    for (int c = 0; c < 3; ++c) {
      const int32_t lc = lights[i].colour[c];
      sum[c] += lc < kFullLight ? (lc * t) >> 7 : t;
    }
  }
  const uint8_t* surf = shader->surfColour;
  for (int c = 0; c < 3; ++c) {
    // Several lights together cannot exceed kd. With kd 160, two lights of 100 count as 160;
    // adding ka 40, a surface byte of 200 gives (200 * 200) >> 8 = 156.
    const int32_t s = sum[c] < shader->kd ? sum[c] : shader->kd;
    colourOut[c] = clampByte((surf[c] * (s + shader->ka)) >> 8);
  }
  // The fourth byte and the filter take no lighting.
  colourOut[3] = surf[3];
  std::memcpy(filterOut, surf, 4);
}
