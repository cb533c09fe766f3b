#pragma once
#include <cstdint>

#include "shading/pixel_shade.h"
#include "shading/shade_frame.h"
#include "scene/trunc_float.h"

struct Shader;
struct Span;

namespace shader_setup {
inline constexpr int32_t kHalf = 0x8000;
inline Fix1616 pixelLeft(int32_t column) { return static_cast<Fix1616>(static_cast<uint32_t>(column) << 16); }
}  // namespace shader_setup

// Cuts [xl, xr) into a first partial pixel, whole pixels and a last partial
// pixel, each with its coverage and sample position: the pixel centre when
// the interval covers it, else the end nearest to it.
inline void shaderSetup(Fix1616 xl, Fix1616 xr, SpanParts* p) {
  using shader_setup::kHalf;
  using shader_setup::pixelLeft;
  p->width = wrapSub(xr, xl);
  p->xlFrac = static_cast<uint16_t>(xl & 0xffff);
  p->xrFrac = static_cast<uint16_t>(xr & 0xffff);
  p->firstFull = static_cast<int16_t>((xl >> 16) + 1);
  p->lastFull = static_cast<int16_t>(xr >> 16);
  p->firstCov = kOne1616 - p->xlFrac;
  p->lastCov = p->xrFrac;
  const Fix1616 a = pixelLeft((xl >> 16) + 1);  // left edge of the first whole pixel
  Fix1616 b = pixelLeft(xr >> 16);
  if (p->xrFrac == 0) {
    // The last piece is the whole pixel left of xr.
    p->xrFrac = 0xFFFF;
    p->lastFull = static_cast<int16_t>(p->lastFull - 1);
    p->lastCov = kOne1616;
    b = wrapSub(b, kOne1616);
  }
  p->nMid = static_cast<int16_t>(p->lastFull - p->firstFull);
  if (p->nMid < 0) {
    p->hasFirst = 1;
    p->hasLast = 0;
    p->nPix = 1;
    p->firstCov = p->width;
    p->midX = 0;
    p->lastX = 0;
    if (p->xlFrac > kHalf) {
      p->firstX = xl;
    } else if (p->xrFrac < kHalf) {
      p->firstX = xr;
    } else {
      p->firstX = wrapSub(a, kHalf);
    }
    return;
  }
  p->hasFirst = 1;
  p->hasLast = 1;
  p->nPix = static_cast<int16_t>(p->nMid + 2);
  p->firstX = p->xlFrac < kHalf ? wrapSub(a, kHalf) : xl;
  p->lastX = p->xrFrac > kHalf ? wrapAdd(b, kHalf) : xr;
  p->midX = p->nMid > 0 ? wrapAdd(a, kHalf) : 0;
}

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
