#pragma once

// Screen-to-eye values derived from the clipping information.
struct EyeMap {
  float eyeXScale, eyeYScale, eyeZScale;
  float eyeXOffset, eyeYOffset, eyeZOffset;
  float texDepthScale;
};
