/*
 * Looks up envColour by the y component of the reflection vector alone, taken after the rotation
 * when there is one.
 */
#include <cstring>

#include "scene/trunc_float.h"
#include "shading/shader.h"
#include "shading/stuff_span.h"
#include "shading/tables.h"

void sampleOneDEnvir(Shader* shader, EnvRotation rotation, const Fix1616* vector) {
  int32_t y = intPart(vector[1]);
  if (rotation != nullptr)
    y = truncFloat(rotation[1][0] * float(intPart(vector[0])) + rotation[1][1] * float(intPart(vector[1])) +
                   rotation[1][2] * float(intPart(vector[2])));
  // y from -4096 to 4095 covers entries 0 to 1023, with 0 at 512; the clamp catches longer
  // vectors.
  int32_t index = (y >> 3) + 512;
  index = index < 0 ? 0 : index > 1023 ? 1023 : index;
  // The table holds at least 1024 entries (shorter files are padded).
  const auto* rgba = static_cast<const uint8_t*>(shader->envTable);
  std::memcpy(shader->envColour, rgba + 4 * index, 4);
}
