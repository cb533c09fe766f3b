#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "polyscan/render_api.h"
#include "tools/common/band_split.h"

struct Stream;

// The rows [rows.y0, rows.y1) of the picture options describe, exactly as
// rendering the whole picture gives them (the vertical filters included):
// rgba receives width * (y1 - y0) pixels of associated colour.
void renderBandRows(Stream* packets, const RenderOptions& options, BandRows rows, std::vector<uint8_t>* rgba);

// Band number band of bands, of a width x height picture, as a native file
// that tavelle-stitch joins: its rows, its place in the picture (title and y
// offset), the render it belongs to (render: a hash of the model's files and
// the options) and the sum of its pixels. 0, or 1 after a message.
int writeNativeBand(const std::string& path, int32_t band, int32_t bands, int32_t width, int32_t height,
                    uint64_t render, const std::vector<uint8_t>& rgba);
