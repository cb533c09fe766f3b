/*
 * Scales the direction of each parallel light to unit length in the light vertices themselves,
 * which processVertList relies on when it takes a dot product as a cosine.
 */
#include <cmath>

#include "litbake/pre_shade.h"
#include "litbake/vert_values.h"
#include "runtime/error.h"

void normInfLights(LightList* ll) {
  VertList* lv = ll->vertList;
  if (lv == nullptr || lv->varType != VL_FLOAT || lv->numVars < kLightVertVars) return;
  for (int i = 0; i < ll->numLights; ++i) {
    const LightEntry& e = ll->lights[i];
    // Local and spot lights keep their stored direction.
    if ((e.lightFlags & (LT_LOCAL | LT_SPOT)) != 0) continue;
    if (e.firstVert < 0 || e.firstVert >= lv->numVerts) continue;
    const int v = e.firstVert;
    const float dx = getVar(lv, v, lv_at::dx), dy = getVar(lv, v, lv_at::dy), dz = getVar(lv, v, lv_at::dz);
    const float len2 = dx * dx + dy * dy + dz * dz;
    if (len2 == 0.0f) {
      Error("normInfLights: zero length light vector\n");
      // Only x is written, so (0, 0, 0) becomes (1, 0, 0).
      setVar(lv, v, lv_at::dx, 1.0f);
      continue;
    }
    // For example (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8).
    const float len = std::sqrt(len2);
    setVar(lv, v, lv_at::dx, dx / len);
    setVar(lv, v, lv_at::dy, dy / len);
    setVar(lv, v, lv_at::dz, dz / len);
  }
}
