#include "scene/light_list.h"
#include "scene/rt_light_list.h"
#include "shading/fast_math.h"
#include "shading/hilite_shaders.h"
#include "shading/table_shader.h"

void initHiliteShader(Shader* shader, int parallel, RTLightList* rtLights, int loadTables, Dictionary* tables) {
  initTableShader(shader, parallel, rtLights);
  for (int i = 0; i < shader->nLights && (shader->features & LOCAL_LIGHTS) == 0; ++i) {
    if (shader->lights[i].flags & (LT_LOCAL | LT_SPOT)) {
      shader->features |= LOCAL_LIGHTS;
      shader->varMask |= 0x0140;  // x and depth, for the eye-space point
    }
  }
  if (loadTables != 0) getShaderTables(shader, tables);
}

int32_t lightCosine(DotState* dot, const RTLight& light) {
  const int32_t d = getDot(dot, light.dir[0], light.dir[1], light.dir[2]);
  return d < -4095 ? -4095 : d > 4095 ? 4095 : d;
}

uint8_t hiliteOf(const Shader* shader, int32_t d) {
  int32_t index = ((2048 - (d >> 1)) * shader->hiliteScale) >> 11;
  // The threshold keeps the index below the table's length but for a
  // rounding step at some scales; the table's last entry stands for it.
  if (index >= shader->hiliteLen) index = shader->hiliteLen - 1;
  return shader->hiliteTbl[index];
}
