#include "polyscan/recons.h"

#include <cstdint>

#include "polyscan/band.h"
#include "polyscan/output_desc.h"
#include "polyscan/frame.h"
#include "polyscan/skeleton.h"
#include "shading/span.h"
#include "runtime/error.h"
#include "runtime/memory.h"

void logError(Skeleton* s, const ETItem* item, int side) {
  Error("line %d: EDGE MATCH BLOW UP pointer %lx - %d %10lx\n", s->lineCnt,
        static_cast<unsigned long>(reinterpret_cast<uintptr_t>(item->data)), side,
        static_cast<unsigned long>(item->flags));
}

namespace {
// The table slot of a polygon id on this line (open addressing).
PairSlot* pairSlot(Band* band, int32_t id) {
  const uint32_t mask = band->pairCap - 1;
  uint32_t i = (static_cast<uint32_t>(id) * 0x9e3779b1u) & mask;
  for (;; i = (i + 1) & mask) {
    PairSlot* slot = &band->pairs[i];
    if (slot->stamp != band->pairStamp) {
      *slot = PairSlot{id, band->pairStamp, nullptr, nullptr};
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
  if (band->pairs != nullptr) freeBytes(band->pairs);
  if (band->lefts != nullptr) freeBytes(band->lefts);
  band->pairs = static_cast<PairSlot*>(getBytes(want * static_cast<uint32_t>(sizeof(PairSlot))));
  band->lefts = static_cast<ETItem**>(getBytes(want / 2 * static_cast<uint32_t>(sizeof(ETItem*))));
  for (uint32_t i = 0; i < want; ++i) band->pairs[i].stamp = 0;
  band->pairCap = want;
  band->pairStamp = 1;
}

bool takesPart(const ETItem* e) { return (e->flags & ET_ENDED) == 0 && e->id != 0; }
}  // namespace

// Each left edge takes the first edge to its right of the same polygon that
// runs the other way and is not yet taken. Between a left edge and its
// partner the polygon's other edges all run the left edge's way, so the
// polygon's waiting left edges form a queue of one direction: an edge of the
// other direction is the partner of the first in the queue, any other edge
// joins it. One pass finds the partners; the spans then go on in the order
// of their left edges, as the search from each left edge would hand them on.
void recons(Frame* f) {
  Skeleton* s = f->skeleton;
  OutputDesc* od = f->od;
  Band* band = s->activeBand;
  if (band->head == nullptr) return;
  startSweep(f, s->lineCnt);
  sizePairTable(band);
  int32_t nLefts = 0;
  for (ETItem* e = band->head; e != nullptr; e = e->next) {
    if (!takesPart(e)) continue;
    PairSlot* slot = pairSlot(band, e->id);
    ETItem* left = slot->first;
    if (left != nullptr && ((left->flags ^ e->flags) & ET_UPWARD)) {
      left->partner = e;
      slot->first = left->pendNext;
      continue;
    }
    e->partner = nullptr;
    e->pendNext = nullptr;
    if (left == nullptr) {
      slot->first = e;
    } else {
      slot->last->pendNext = e;
    }
    slot->last = e;
    band->lefts[nLefts++] = e;
  }
  for (int32_t i = 0; i < nLefts; ++i) {
    ETItem* e = band->lefts[i];
    ETItem* p = e->partner;
    if (p == nullptr) {
      if (s->lineCnt <= f->reportTop) logError(s, e, 1);
      continue;
    }
    auto* span = takeItem<Span>(f->pools.SpanMgr);
    span->shader = e->shader;
    e->span(s, od, span, e->data, p->data);
    if (e->flags & ET_OPAQUE) span->flags |= OPAQUE;
    if (e->flags & ET_MARKED) span->flags |= SHADOW_VOL;
    od->visMth(f, span);
  }
  od->flushMth(f);
}
