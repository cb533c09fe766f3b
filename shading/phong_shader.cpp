/*
 * Builds the phong shader and computes its colour at a sample. phongPoint passes over the lights
 * once for the diffuse term and once for highlights, with a different vector each time, then
 * combines both with the ambient part and, with ENVMAP, the reflection. surfColour, envColour and
 * the lights' working colours are read as they stand, so they must be ready before the call.
 */
#include "scene/rt_light_list.h"
#include "shading/fast_math.h"
#include "shading/hilite_shaders.h"
#include "shading/shader_base.h"
#include "shading/shader_desc.h"
#include "shading/shaders.h"
#include "shading/stuff_span.h"

// The phong model: a squared-cosine diffuse term and highlights looked up
// by the angle between the reflection vector and each light.
Shader* newPhongShader(AttrList* list, const AttrDesc* desc) {
  Shader* shader = newShaderBase(list, desc, ShaderBaseSpec{0x003F, true, true, true, true});
  shader->init = initPhongShader;
  shader->stuffSpan = stuffPhongSpan;
  shader->point = phongPoint;
  shader->ka = coefficient(sdAmbient(desc), 255.0f);
  // At most 127 keeps light colour times kd within int16_t in the diffuse loop: 255 * 127 = 32385.
  shader->kd = coefficient(sdDiffuse(desc), 127.0f);
  shader->ks = coefficient(sdSpecular(desc), 127.0f);
  shader->expo = sdExponent(desc);
  return shader;
}

int initPhongShader(Shader* shader, int parallel, RTLightList* rtLights, int loadTables, Dictionary* tables) {
  initHiliteShader(shader, parallel, rtLights, loadTables, tables);
  // Starting value for samples whose surface colour is not replaced by a texture.
  for (int c = 0; c < 4; ++c) shader->surfColour[c] = shader->colour[c];
  if (shader->features & ENVMAP) shader->ka = int16_t((uint32_t(uint16_t(shader->ka)) * uint16_t(shader->kd)) >> 7);
  return 0;
}

void stuffPhongSpan(Span* span, const PEN* left, const PEN* right) {
  static constexpr FieldToVar kMap[] = {{2, 0}, {3, 1}, {5, 2}, {6, 3}, {7, 4}, {8, 5}};
  stuffVars(span, left, right, kMap);
}

namespace {
inline constexpr int kFullLight = 128;
uint8_t clampByte(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }
}  // namespace

void phongPoint(Shader* shader, const Fix1616* a, const Fix1616* b, const Fix1616*, RTLight* lights, int count,
                uint8_t colourOut[4], uint8_t filterOut[4]) {
  DotState dot{};
  int16_t diffuse[3] = {0, 0, 0};
  if (shader->kd != 0) {
    initGetDot(&dot, intPart(a[0]), intPart(a[1]), intPart(a[2]));
    for (int i = 0; i < count; ++i) {
      const int32_t d = lightCosine(&dot, lights[i]);
      if (d <= 0) continue;
      // Squaring narrows the falloff: d = 2048 gives x = 256, and a light of 128 with kd 127 then
      // adds 256 * 16256 >> 16 = 63.
      const int32_t x = (d * d) >> 14;
      for (int c = 0; c < 3; ++c)
        diffuse[c] = int16_t(diffuse[c] + mulDotColor(x, int16_t(lights[i].colour[c] * shader->kd)));
    }
  }
  int16_t specular[3] = {0, 0, 0};
  if (shader->ks != 0) {
    // The dot state is set up again because highlights are measured against b, not a.
    initGetDot(&dot, intPart(b[0]), intPart(b[1]), intPart(b[2]));
    for (int i = 0; i < count; ++i) {
      const int32_t d = lightCosine(&dot, lights[i]);
      if (d < shader->hiliteMin) continue;
      const int32_t hs = (shader->ks * hiliteOf(shader, d)) >> 7;
      for (int c = 0; c < 3; ++c) {
        const int32_t l = lights[i].colour[c];
        // A light of 128 would give hs from the product as well, so the shortcut changes no
        // result; 64 halves it.
        specular[c] = int16_t(specular[c] + (l == kFullLight ? hs : (l * hs) >> 7));
      }
    }
  }
  for (int c = 0; c < 4; ++c) filterOut[c] = shader->colour[c];
  const uint8_t* surf = shader->surfColour;
  for (int c = 0; c < 3; ++c) {
    // Highlights are added after the surface tint and so keep the light's colour. ka 100 plus
    // diffuse 100 on a surface value of 128 gives 100 before them.
    int32_t v = (((shader->ka + diffuse[c]) * surf[c]) >> 8) + specular[c];
    if (shader->features & ENVMAP) v += (shader->envColour[c] * shader->ks) >> 7;
    colourOut[c] = clampByte(v);
  }
  // Unlike in the metal model, highlights and view angle leave the opacity unchanged.
  colourOut[3] = surf[3];
}
