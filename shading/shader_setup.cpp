/*
 * Cuts a partition too long for one call into chunks by rewriting the same SpanParts in place.
 * firstChunk must run before nextChunk, which carries on from the values left there.
 */
#include "scene/trunc_float.h"
#include "shading/shade_span.h"

namespace {
inline constexpr int16_t kFirstChunkWhole = kMaxPieces - 1;
}  // namespace

void centreSamples(Fix1616 xl, Fix1616 xr, SpanParts* p) {
  p->firstX = wrapAdd(xl, p->firstCov / 2);  // firstCov is the width of a lone piece
  if (p->hasLast != 0) p->lastX = wrapSub(xr, p->lastCov / 2);
}

void firstChunk(SpanParts* p, Fix1616 xl, SpanChunks* c) {
  c->chunkX = xl;
  c->wholeLeft = 0;
  c->more = p->nPix > kMaxPieces;
  if (!c->more) return;
  // With 98 whole pixels, 31 go now and 67 remain; the next chunks take 32, 32 and 3, the final
  // one with the last partial pixel.
  c->wholeLeft = p->nMid - kFirstChunkWhole;
  p->nMid = kFirstChunkWhole;
  p->width = p->firstCov + kFirstChunkWhole * kOne1616;
  p->hasLast = 0;
}

bool nextChunk(SpanParts* p, SpanChunks* c) {
  if (!c->more) return false;
  p->hasFirst = 0;
  // Both positions advance by the previous chunk's size, so this must precede the new nMid and
  // width.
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
