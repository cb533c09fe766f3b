#pragma once
#include <cstddef>
#include <cstdint>

// Rendered pixels carry associated colour: each channel already weighted by
// coverage and opacity. PNG stores straight colour, so a viewer would weigh
// an edge pixel by its alpha a second time. These convert in place, rounding
// to the nearest byte; a pixel of alpha 0 holds no colour either way.
inline void toStraightAlpha(uint8_t* rgba, size_t pixels) {
  for (size_t i = 0; i < pixels; ++i, rgba += 4) {
    const unsigned a = rgba[3];
    if (a == 255) continue;
    for (int c = 0; c < 3; ++c) {
      if (a == 0) {
        rgba[c] = 0;
        continue;
      }
      const unsigned v = (rgba[c] * 255u + a / 2) / a;
      rgba[c] = static_cast<uint8_t>(v > 255 ? 255 : v);
    }
  }
}

inline void toAssociatedAlpha(uint8_t* rgba, size_t pixels) {
  for (size_t i = 0; i < pixels; ++i, rgba += 4) {
    const unsigned a = rgba[3];
    if (a == 255) continue;
    for (int c = 0; c < 3; ++c) rgba[c] = static_cast<uint8_t>((rgba[c] * a + 127) / 255);
  }
}
