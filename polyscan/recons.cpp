#include "polyscan/recons.h"

#include <cstdint>

#include "polyscan/band.h"
#include "polyscan/frame.h"
#include "polyscan/output_desc.h"
#include "polyscan/pen.h"
#include "polyscan/skeleton.h"
#include "runtime/error.h"
#include "runtime/memory.h"
#include "shading/passive_edge.h"
#include "shading/span.h"

void logError(Skeleton* s, const PEN* pen, uint16_t flags, int side) {
  Error("line %d: EDGE MATCH BLOW UP pointer %lx - %d %10lx\n", s->lineCnt,
        static_cast<unsigned long>(reinterpret_cast<uintptr_t>(pen)), side, static_cast<unsigned long>(flags));
}

namespace {
// How many edges or spans ahead the loops fetch what they will need.
constexpr int32_t kAhead = 6;

// Its head and current values, and the steps that follow them.
void fetchPEN(const PEN* pen) {
  const auto* at = reinterpret_cast<const char*>(pen);
  __builtin_prefetch(at, 1);
  __builtin_prefetch(at + 64, 1);
  __builtin_prefetch(at + 128, 1);
}

// The table slot of a polygon id on this line (open addressing).
PairSlot* pairSlot(Band* band, int32_t id) {
  const uint32_t mask = band->pairCap - 1;
  uint32_t i = (static_cast<uint32_t>(id) * 0x9e3779b1u) & mask;
  for (;; i = (i + 1) & mask) {
    PairSlot* slot = &band->pairs[i];
    if (slot->stamp != band->pairStamp) {
      *slot = PairSlot{id, band->pairStamp, -1, -1, 0};
      return slot;
    }
    if (slot->id == id) return slot;
  }
}

// Room for twice the active edges; grows only when the band has grown.
void sizePairTable(Band* band) {
  uint32_t want = 16;
  while (want < 2u * static_cast<uint32_t>(band->count)) want *= 2;
  if (want <= band->pairCap) {
    if (++band->pairStamp == 0) {  // stamps wrapped: clear them once
      for (uint32_t i = 0; i < band->pairCap; ++i) band->pairs[i].stamp = 0;
      band->pairStamp = 1;
    }
    return;
  }
  for (void* p : {static_cast<void*>(band->pairs), static_cast<void*>(band->lefts),
                  static_cast<void*>(band->partners), static_cast<void*>(band->pend)})
    if (p != nullptr) freeBytes(p);
  const uint32_t half = want / 2 * static_cast<uint32_t>(sizeof(int32_t));
  band->pairs = static_cast<PairSlot*>(getBytes(want * static_cast<uint32_t>(sizeof(PairSlot))));
  band->lefts = static_cast<int32_t*>(getBytes(half));
  band->partners = static_cast<int32_t*>(getBytes(half));
  band->pend = static_cast<int32_t*>(getBytes(half));
  for (uint32_t i = 0; i < want; ++i) band->pairs[i].stamp = 0;
  band->pairCap = want;
  band->pairStamp = 1;
}
}  // namespace

// Each left edge takes the first edge to its right of the same polygon that
// runs the other way and is not yet taken. Between a left edge and its
// partner the polygon's other edges all run the left edge's way, so the
// polygon's waiting left edges form a queue of one direction: an edge of the
// other direction is the partner of the first in the queue, any other edge
// joins it. One pass finds the partners.
int32_t pairBand(Band* band) {
  sizePairTable(band);
  const ActiveEdge* edges = band->edges;
  int32_t* lefts = band->lefts;
  int32_t* partners = band->partners;
  int32_t* pend = band->pend;
  int32_t nLefts = 0;
  const uint32_t mask = band->pairCap - 1;
  for (int32_t i = 0, n = band->count; i < n; ++i) {
    // The table slots of edges a little ahead, fetched while this one pairs.
    if (i + kAhead < n)
      __builtin_prefetch(&band->pairs[(static_cast<uint32_t>(edges[i + kAhead].id) * 0x9e3779b1u) & mask], 1);
    const ActiveEdge& e = edges[i];
    if ((e.flags & ET_ENDED) || e.id == 0) continue;
    PairSlot* slot = pairSlot(band, e.id);
    const uint16_t way = e.flags & ET_UPWARD;
    if (slot->first >= 0 && slot->way != way) {
      partners[slot->first] = i;
      slot->first = pend[slot->first];
      continue;
    }
    partners[i] = -1;
    pend[i] = -1;
    if (slot->first < 0) {
      slot->first = i;
      slot->way = way;
    } else {
      pend[slot->last] = i;
    }
    slot->last = i;
    lefts[nLefts++] = i;
  }
  return nLefts;
}

// The spans go on in the order of their left edges, as the search from
// each left edge would hand them on.
void recons(Frame* f) {
  Skeleton* s = f->skeleton;
  OutputDesc* od = f->od;
  Band* band = s->activeBand;
  if (band->count == 0) return;
  startSweep(f, s->lineCnt);
  const int32_t nLefts = pairBand(band);
  const int32_t line = s->lineCnt;
  for (int32_t i = 0; i < nLefts; ++i) {
    if (i + kAhead < nLefts) {  // the PENs of a span a little ahead: each in a pool item of its own
      const int32_t l = band->lefts[i + kAhead], r = band->partners[l];
      fetchPEN(band->edges[l].pen);
      if (r >= 0) fetchPEN(band->edges[r].pen);
    }
    ActiveEdge& e = band->edges[band->lefts[i]];
    const int32_t p = band->partners[band->lefts[i]];
    if (p < 0) {
      if (line <= f->reportTop) logError(s, e.pen, e.flags, 1);
      continue;
    }
    ActiveEdge& r = band->edges[p];
    syncPEN(&e, line);
    syncPEN(&r, line);
    auto* span = takeItem<Span>(f->pools.SpanMgr);
    span->shader = e.pen->shader;
    spanPEN(s, od, span, e.pen, r.pen);
    if (e.flags & ET_OPAQUE) span->flags |= OPAQUE;
    if (e.flags & ET_MARKED) span->flags |= SHADOW_VOL;
    od->visMth(f, span);
  }
  od->flushMth(f);
}
