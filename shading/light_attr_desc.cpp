/*
 * Builds the light descriptor in newly allocated bytes, header first, then colour and strength;
 * the strength is narrowed from double to float.
 */
#include "shading/light_attr_desc.h"

#include "runtime/memory.h"
#include "shading/shader_desc.h"

AttrDesc* newLightAttrDesc(const uint8_t colour[4], double value, int16_t tableIndex) {
  auto* d = static_cast<uint8_t*>(getBytes(kLightDescBytes));
  initDescHeader(d, ATTR_LIGHT, ATTR_OWNED, kLightDescBytes, tableIndex);
  for (int c = 0; c < 4; ++c) le::storeU8(d, la_at::colour + c, colour[c]);
  le::storeF32(d, la_at::strength, static_cast<float>(value));
  return asDesc(d);
}
