/*
 * Keeps one row of starting values per shader ID and copies the matching row into a newly
 * allocated descriptor.
 */
#include "shading/default_sd.h"

#include "runtime/memory.h"
#include "shading/shader_desc.h"

// Where a row has light coefficients they add up to 1, as in 0.3 + 0.4 + 0.3 for ID 3. The
// exponent is nonzero just where specular is.
const DefaultSD defSDTbl[nDefSDs] = {
    {1, {255, 255, 255, 255}, 0.0f, 0.0f, 0.0f, 0},
    {2, {255, 255, 255, 255}, 0.375f, 0.625f, 0.0f, 0},
    {3, {255, 255, 255, 255}, 0.3f, 0.4f, 0.3f, 32},
    {4, {255, 255, 255, 255}, 0.35f, 0.0f, 0.65f, 12},
    {5, {255, 255, 255, 255}, 0.375f, 0.625f, 0.0f, 0},
    {6, {255, 255, 255, 255}, 0.0f, 0.0f, 0.0f, 0},
    {7, {255, 255, 255, 255}, 0.0f, 0.0f, 0.0f, 0},
};

AttrDesc* getDefaultSD(int id) {
  // Row 0 is the fallback, so entry is valid even when the search finds nothing.
  const DefaultSD* entry = &defSDTbl[0];
  for (const DefaultSD& e : defSDTbl)
    if (e.shaderID == id) entry = &e;
  auto* d = static_cast<uint8_t*>(getBytes(kShaderDescBytes));
  initDescHeader(d, ATTR_SHADER, ATTR_OWNED, kShaderDescBytes, -1);
  le::storeU8(d, sd_at::shaderID, static_cast<uint8_t>(id));
  le::storeU8(d, sd_at::shaderFlags, 0);
  for (int c = 0; c < 4; ++c) le::storeU8(d, sd_at::colour + c, entry->colour[c]);
  le::storeF32(d, sd_at::ambient, entry->ambient);
  le::storeF32(d, sd_at::diffuse, entry->diffuse);
  le::storeF32(d, sd_at::specular, entry->specular);
  le::storeI16(d, sd_at::exponent, entry->exponent);
  return asDesc(d);
}
