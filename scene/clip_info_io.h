#pragma once
#include <cstdint>

// The clipping information record (packet major 14) as bytes: 112 of them,
// the 8 header bytes not significant, then single-precision floats at these
// offsets (the view matrix row by row). The renderer reads it, the importer
// writes it.
namespace ci_at {
inline constexpr uint32_t projection = 8, screenxsize = 12, screenysize = 16, xScale = 20, yScale = 24,
                          zScale = 28, xOffset = 32, yOffset = 36, zOffset = 40, texScale = 44,
                          viewMatrix = 48, size = 112;
}
