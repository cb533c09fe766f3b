#include "polyscan/recons.h"

#include <cstdint>

#include "polyscan/band.h"
#include "polyscan/output_desc.h"
#include "polyscan/render_pools.h"
#include "polyscan/skeleton.h"
#include "polyscan/span.h"
#include "runtime/error.h"

void logError(Skeleton* s, const ETItem* item, int side) {
  Error("line %d: EDGE MATCH BLOW UP pointer %lx - %d %10lx\n", s->lineCnt,
        static_cast<unsigned long>(reinterpret_cast<uintptr_t>(item->data)), side,
        static_cast<unsigned long>(item->flags));
}

void recons(Skeleton* s, OutputDesc* od) {
  Band* band = s->activeBand;
  if (band->head == nullptr) return;
  for (ETItem* e = band->head; e != nullptr; e = e->next) {
    if ((e->flags & ET_ENDED) || e->id == 0) continue;
    if (e->flags & ET_USED) {
      e->flags = static_cast<uint16_t>(e->flags & ~ET_USED);
      continue;
    }
    ETItem* p = e->next;
    for (; p != nullptr; p = p->next) {
      if ((p->flags & (ET_ENDED | ET_USED)) == 0 && p->id == e->id && ((p->flags ^ e->flags) & ET_UPWARD))
        break;
    }
    if (p == nullptr) {
      logError(s, e, 1);
      continue;
    }
    p->flags |= ET_USED;
    auto* span = takeItem<Span>(renderPools().SpanMgr);
    span->shader = e->shader;
    e->span(s, od, span, e->data, p->data);
    if (e->flags & ET_OPAQUE) span->flags |= OPAQUE;
    if (e->flags & ET_MARKED) span->flags |= SHADOW_VOL;
    od->visMth(s, od, span);
  }
  od->flushMth(s, od);
}
