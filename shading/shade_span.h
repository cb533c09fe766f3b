#pragma once
#include <cstdint>

#include "shading/pixel_shade.h"
#include "shading/shade_frame.h"

struct Shader;
struct Span;

// Cuts [xl, xr) into a first partial pixel, whole pixels and a last partial
// pixel, each with its coverage and sample position: the pixel centre when
// the interval covers it, else the end nearest to it.
void shaderSetup(Fix1616 xl, Fix1616 xr, SpanParts* parts);
// After shaderSetup over the same [xl, xr): the partly covered pixels are
// shaded at the centres of their covered parts instead (a whole pixel's
// centre is its own).
void centreSamples(Fix1616 xl, Fix1616 xr, SpanParts* parts);

// The walk over a partition in chunks of at most kMaxPieces records: the
// first partial pixel with 31 whole ones, then 32 whole ones at a time, then
// the rest with the last partial pixel.
struct SpanChunks {
  Fix1616 chunkX;     // left end of the current chunk
  int32_t wholeLeft;  // whole pixels after the current chunk
  bool more;          // a chunk follows the current one
};
// Rewrites parts for the first chunk that starts at xl.
void firstChunk(SpanParts* parts, Fix1616 xl, SpanChunks* chunks);
// Rewrites parts for the next chunk; false when the current one was the last.
bool nextChunk(SpanParts* parts, SpanChunks* chunks);

// Shades the span over the partition (one chunk) into out and returns the
// number of records, 1 to kMaxPieces. A shader without point method,
// textures and environment map gives one record for the whole chunk. The
// per-pixel stages are chosen once per call from the shader's features.
int shadeSpan(ShadeFrame* frame, Span* span, const SpanParts* parts, PixelShade* out);

// The flat, opaque orange shader of polygons whose attribute is no shader:
// one per frame, made on first use.
Shader* getDefaultShader(ShadeFrame* frame);
