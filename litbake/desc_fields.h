#pragma once
#include <cstdint>

#include "scene/attr_desc.h"
#include "shading/shader_desc.h"

// Table descriptor: the table's usage follows the link.
namespace tdesc_at {
inline constexpr int usage = 10;
}
inline constexpr int32_t kTableUsageEnd = tdesc_at::usage + 2;

// Shader descriptors too short for the model fields are left to the shader
// registry to reject; the pre-shader only touches whole ones.
inline bool isShaderDesc(const AttrDesc* d) {
  return d != nullptr && descType(d) == ATTR_SHADER && descLength(d) >= kShaderDescBytes;
}
inline bool isTextureDesc(const AttrDesc* d, int16_t textureUsage) {
  return descType(d) == ATTR_TABLE && descLength(d) >= kTableUsageEnd &&
         le::loadI16(descBytes(d), tdesc_at::usage) == textureUsage;
}
inline void setShaderID(AttrDesc* d, uint8_t id) { le::storeU8(descBytes(d), sd_at::shaderID, id); }
inline void setShaderFlags(AttrDesc* d, uint8_t flags) { le::storeU8(descBytes(d), sd_at::shaderFlags, flags); }
