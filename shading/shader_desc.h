#pragma once
#include <cstdint>

#include "scene/attr_desc.h"
#include "scene/light_list.h"

// Shader descriptor (type ATTR_SHADER): the common header, then the model.
namespace sd_at {
inline constexpr int shaderID = 10, shaderFlags = 11, colour = 12, ambient = 16, diffuse = 20, specular = 24,
                     exponent = 28;
}
inline constexpr int32_t kShaderDescBytes = 30;

// Light attribute descriptor (type ATTR_LIGHT): its layout lives with the
// light lists.
namespace la_at = lad_at;

inline uint8_t sdShaderID(const AttrDesc* d) { return le::loadU8(descBytes(d), sd_at::shaderID); }
inline uint8_t sdShaderFlags(const AttrDesc* d) { return le::loadU8(descBytes(d), sd_at::shaderFlags); }
inline float sdAmbient(const AttrDesc* d) { return le::loadF32(descBytes(d), sd_at::ambient); }
inline float sdDiffuse(const AttrDesc* d) { return le::loadF32(descBytes(d), sd_at::diffuse); }
inline float sdSpecular(const AttrDesc* d) { return le::loadF32(descBytes(d), sd_at::specular); }
inline int16_t sdExponent(const AttrDesc* d) { return le::loadI16(descBytes(d), sd_at::exponent); }
inline const uint8_t* sdColour(const AttrDesc* d) { return descBytes(d) + sd_at::colour; }
