#pragma once
// The gouraud point method's arithmetic, inline for the loops that call it
// per pixel.
#include <cstdint>
#include <cstring>

#include "scene/rt_light_list.h"
#include "shading/shader.h"

// The colour of a pixel from the pre-shader's light terms a[0..2] ((N.L)^2
// x 256 in their integer parts) of up to three lights.
inline void gourColour(const Shader* shader, const Fix1616* a, const RTLight* lights, int count,
                       uint8_t colourOut[4]) {
  constexpr int kGourLights = 3;
  constexpr int kFullLight = 128;  // light colour bytes of 128 and more are full strength
  int32_t sum[3] = {0, 0, 0};
  const int n = count < kGourLights ? count : kGourLights;
  const int32_t kd = shader->kd;
  for (int i = 0; i < n; ++i) {
    const int32_t term = static_cast<int16_t>(a[i] >> 16);
    if (term <= 0) continue;
    const int32_t t = (kd * term) >> 8;
    for (int c = 0; c < 3; ++c) {
      const int32_t lc = lights[i].colour[c];
      sum[c] += lc < kFullLight ? (lc * t) >> 7 : t;
    }
  }
  const uint8_t* surf = shader->surfColour;
  uint8_t out[4];
  for (int c = 0; c < 3; ++c) {
    const int32_t s = sum[c] < kd ? sum[c] : kd;
    const int32_t v = (surf[c] * (s + shader->ka)) >> 8;
    out[c] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
  }
  out[3] = surf[3];
  std::memcpy(colourOut, out, 4);
}
