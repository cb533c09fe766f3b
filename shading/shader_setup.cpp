#include "scene/trunc_float.h"
#include "shading/shade_span.h"

namespace {
inline constexpr int32_t kHalf = 0x8000;
inline constexpr int16_t kFirstChunkWhole = kMaxPieces - 1;

Fix1616 pixelLeft(int32_t column) { return static_cast<Fix1616>(static_cast<uint32_t>(column) << 16); }
}  // namespace

void shaderSetup(Fix1616 xl, Fix1616 xr, SpanParts* p) {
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

void centreSamples(Fix1616 xl, Fix1616 xr, SpanParts* p) {
  p->firstX = wrapAdd(xl, p->firstCov / 2);  // firstCov is the width of a lone piece
  if (p->hasLast != 0) p->lastX = wrapSub(xr, p->lastCov / 2);
}

void firstChunk(SpanParts* p, Fix1616 xl, SpanChunks* c) {
  c->chunkX = xl;
  c->wholeLeft = 0;
  c->more = p->nPix > kMaxPieces;
  if (!c->more) return;
  c->wholeLeft = p->nMid - kFirstChunkWhole;
  p->nMid = kFirstChunkWhole;
  p->width = p->firstCov + kFirstChunkWhole * kOne1616;
  p->hasLast = 0;
}

bool nextChunk(SpanParts* p, SpanChunks* c) {
  if (!c->more) return false;
  p->hasFirst = 0;
  p->midX = wrapAdd(p->midX, p->nMid * kOne1616);
  c->chunkX = wrapAdd(c->chunkX, p->width);
  if (c->wholeLeft >= kMaxPieces) {
    p->nMid = kMaxPieces;
    p->width = kMaxPieces * kOne1616;
    c->wholeLeft -= kMaxPieces;
  } else {
    p->nMid = static_cast<int16_t>(c->wholeLeft);
    p->width = c->wholeLeft * kOne1616 + p->lastCov;
    p->hasLast = 1;
    c->wholeLeft = 0;
    c->more = false;
  }
  return true;
}
