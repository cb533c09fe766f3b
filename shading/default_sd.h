#pragma once
#include <cstdint>

#include "scene/attr_desc.h"

// The descriptors the pre-shader creates for a shader named on its command line.
struct DefaultSD {
  int32_t shaderID;
  uint8_t colour[4];
  float ambient, diffuse, specular;
  int16_t exponent;
};
inline constexpr int nDefSDs = 7;
extern const DefaultSD defSDTbl[nDefSDs];

// A new 30-byte descriptor owned by the caller (ATTR_OWNED set). An ID
// without an entry takes the flat values but keeps its own ID.
AttrDesc* getDefaultSD(int id);
