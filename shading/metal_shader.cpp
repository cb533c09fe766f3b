/*
 * Builds the metal shader and computes its colour and opacity at a sample. The constructor
 * installs the three methods and the coefficients; metalPoint then gathers highlights from the
 * lights' working colours in an accumulator and adds the ambient part and, with ENVMAP, the
 * reflection. It reads surfColour and envColour, so both must be filled before it runs, and it
 * overwrites envColour with the tinted reflection.
 */
#include "scene/rt_light_list.h"
#include "shading/fast_math.h"
#include "shading/hilite_shaders.h"
#include "shading/metal_color.h"
#include "shading/shader_base.h"
#include "shading/shader_desc.h"
#include "shading/shaders.h"
#include "shading/stuff_span.h"
#include "shading/table.h"

// The metal model: no diffuse term; highlights tinted from the metal's
// colour towards white at grazing view angles, and transparent metal
// turning opaque at grazing angles and under highlights.
Shader* newMetalShader(AttrList* list, const AttrDesc* desc) {
  Shader* shader = newShaderBase(list, desc, ShaderBaseSpec{0x2038, true, true, true, true});
  shader->init = initMetalShader;
  shader->stuffSpan = stuffMetalSpan;
  shader->point = metalPoint;
  // The scale is 128 because the point method divides by 128 with >> 7: a ka of 128 leaves the
  // surface colour as it is.
  shader->ka = coefficient(sdAmbient(desc), 128.0f);
  shader->kd = coefficient(sdDiffuse(desc), 128.0f);
  shader->ks = coefficient(sdSpecular(desc), 128.0f);
  shader->expo = sdExponent(desc);
  for (int c = 0; c < 4; ++c) shader->surfColour[c] = shader->colour[c];
  return shader;
}

int initMetalShader(Shader* shader, int parallel, RTLightList* rtLights, int loadTables, Dictionary* tables) {
  initHiliteShader(shader, parallel, rtLights, loadTables, tables);
  // With an environment map the ambient share is scaled by kd in place, here rather than per
  // sample: ka 64 and kd 64 give 32.
  if (shader->features & ENVMAP) shader->ka = int16_t((uint32_t(uint16_t(shader->ka)) * uint16_t(shader->kd)) >> 7);
  return 0;
}

void stuffMetalSpan(Span* span, const PEN* left, const PEN* right) {
  static constexpr FieldToVar kMap[] = {{2, 3}, {3, 4}, {5, 5}, {6, 13}};
  stuffVars(span, left, right, kMap);
}

namespace {
uint8_t clampByte(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// Entry c of the metal colour table; a cosine beyond its end reads the
// last entry.
const uint8_t* metalEntry(const Shader* shader, int32_t c) {
  // c must not be negative, which metalPoint ensures by passing a magnitude; the upper bound below
  // applies when the attribute holds a table of this format.
  int32_t last = c;
  const auto* attr = static_cast<const TableAttr*>(shader->metalAttr);
  if (attr != nullptr && attr->table != nullptr && attr->table->tblFormat == TBL_1DRGBA8) {
    const int32_t n = tableEntries(static_cast<const RGBA8Table*>(attr->table));
    if (last > n - 1) last = n - 1;
  }
  return shader->metalTbl + 4 * last;
}
}  // namespace

void metalPoint(Shader* shader, const Fix1616*, const Fix1616* b, const Fix1616* cIn, RTLight* lights, int count,
                uint8_t colourOut[4], uint8_t filterOut[4]) {
  const int32_t view = intPart(cIn[0]);
  const int32_t c = view < 0 ? -view : view;
  const uint8_t* surf = shader->surfColour;
  uint16_t cc = uint16_t(c);
  MetalAccumulator metal{};
  DotState dot{};
  if (shader->features & METAL_TABLE) {
    const uint8_t* e = metalEntry(shader, c);
    setupMetalS(&metal, e[0], e[1], e[2], 255);
    // The table entry was already picked by view angle, so a fixed 255 stands in for the cosine
    // from here on.
    cc = 255;
  } else {
    setupMetalS(&metal, surf[0], surf[1], surf[2], uint16_t(shader->ks));
  }
  initGetDot(&dot, intPart(b[0]), intPart(b[1]), intPart(b[2]));
  initMetalS(&metal);
  uint32_t hsum = 0;
  for (int i = 0; i < count; ++i) {
    const int32_t d = lightCosine(&dot, lights[i]);
    if (d < shader->hiliteMin) continue;
    const uint8_t h = hiliteOf(shader, d);
    bumpMetalS(&metal, cc, h, lights[i].colour[0], lights[i].colour[1], lights[i].colour[2]);
    // Highlight strength without the light's colour, kept for the opacity below.
    hsum += h;
  }
  for (int k = 0; k < 4; ++k) filterOut[k] = shader->colour[k];
  uint16_t s[3];
  getMetalS(&metal, &s[0], &s[1], &s[2]);
  if ((shader->features & ENVMAP) == 0) {
    for (int k = 0; k < 3; ++k) colourOut[k] = clampByte(((surf[k] * shader->ka) >> 7) + s[k]);
  } else {
    bumpMetalS(&metal, cc, 0, 0, 0, 0);  // F as seen from here even when no light was bright enough
    uint16_t f[3];
    getMetalF(&metal, &f[0], &f[1], &f[2]);
    for (int k = 0; k < 3; ++k) {
      // The high byte of f tints the reflection: f = 0x8000 and an environment value of 200 give
      // 128 * 200 >> 8 = 100.
      shader->envColour[k] = uint8_t(((f[k] >> 8) * shader->envColour[k]) >> 8);
      colourOut[k] =
          clampByte(((shader->envColour[k] * shader->ks) >> 7) + ((surf[k] * shader->ka) >> 7) + s[k]);
    }
  }
  if (surf[3] == 255) {
    colourOut[3] = 255;
  } else {
    // Opacity rises as c falls: surf[3] = 100 and c = 55 give t = 200 and 94 extra, so 194; an
    // hsum of 40 with ks 64 adds 20 more.
    const uint32_t t = c <= 255 ? uint32_t(255 - c) : 0;
    const uint16_t alpha =
        uint16_t(((((t * t) >> 8) * (255u - surf[3])) >> 8) + surf[3] + ((hsum * uint32_t(shader->ks)) >> 7));
    colourOut[3] = uint8_t(alpha > 255 ? 255 : alpha);
  }
}
