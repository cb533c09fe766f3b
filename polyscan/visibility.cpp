#include "polyscan/visibility.h"

#include <cstdint>

#include "polyscan/output_desc.h"
#include "polyscan/render_pools.h"
#include "polyscan/span.h"
#include "polyscan/trunc_float.h"

namespace {
// Spans that end within this of the sweep position are done; narrower
// spans are not drawn at all.
constexpr Fix1616 kMinWidth = 0x100;
// Crossings are placed this far past the computed point, so the sweep
// always advances.
constexpr Fix1616 kCrossPad = 0x80;

SweepState gSweep;

void draw(Fix1616 x0, Fix1616 x1) { gSweep.od->drawMth(gSweep.skeleton, gSweep.od, gSweep.head, x0, x1); }

void stale(Span* s) {
  if (s != nullptr) s->flags |= RX_STALE;
}

void unlink(Span* s) {
  if (s->prev != nullptr) {
    s->prev->next = s->next;
  } else {
    gSweep.head = s->next;
  }
  if (s->next != nullptr) s->next->prev = s->prev;
}

void linkAfter(Span* after, Span* s) {
  s->prev = after;
  s->next = after != nullptr ? after->next : gSweep.head;
  if (s->next != nullptr) s->next->prev = s;
  if (after != nullptr) {
    after->next = s;
  } else {
    gSweep.head = s;
  }
}

// Depth order: t lies behind s (so s goes before it) when t is deeper, or
// as deep and not shallower in slope.
bool behindOrEqual(const Span* t, const Span* s) { return t->z > s->z || (t->z == s->z && t->dz >= s->dz); }

void advance(Fix1616 x) {
  draw(gSweep.curX, x);
  bumpSpans(x);
}

void freeHeld(int i) {
  giveItem(renderPools().SpanMgr, gSweep.held[i]);
  gSweep.held[i] = gSweep.held[--gSweep.heldCount];
}

// Frees the held spans that end by x.
void purgeHeld(int64_t x) {
  for (int i = 0; i < gSweep.heldCount;) {
    if (gSweep.held[i]->xr <= x) {
      freeHeld(i);
    } else {
      ++i;
    }
  }
}

// Keeps s, a surface the sweep let go at x before its right end, or frees it.
void holdOrFree(Span* s, Fix1616 x) {
  if (s->xr > x && (s->flags & SHADOW_VOL) == 0) {
    if (gSweep.heldCount == kMaxHeld) purgeHeld(x);
    if (gSweep.heldCount < kMaxHeld) {
      s->next = s->prev = nullptr;
      gSweep.held[gSweep.heldCount++] = s;
      return;
    }
  }
  giveItem(renderPools().SpanMgr, s);
}

// [a, b) has no span of the sweep; a drawn span ends at a when fromLeft,
// one starts at b when toRight. The held spans that continue a drawn span
// without a break draw over that part, each alone; the rest stays
// background, so a narrow span on its own is still not drawn.
void fillGap(Fix1616 a, Fix1616 b, bool fromLeft, bool toRight) {
  purgeHeld(a);
  if (gSweep.heldCount == 0) return;
  struct Piece {
    Span* span;
    Fix1616 x0, x1;
  };
  Piece left[kMaxHeld], right[kMaxHeld];
  int nLeft = 0, nRight = 0;
  Fix1616 p = a;
  while (fromLeft && p < b && nLeft < kMaxHeld) {
    Span* cover = nullptr;
    for (int i = 0; i < gSweep.heldCount; ++i) {
      Span* h = gSweep.held[i];
      if (h->xl <= p && h->xr > p && (cover == nullptr || h->xr > cover->xr)) cover = h;
    }
    if (cover == nullptr) break;
    const Fix1616 c = cover->xr < b ? cover->xr : b;
    left[nLeft++] = {cover, p, c};
    p = c;
  }
  Fix1616 q = b;
  while (toRight && q > p && nRight < kMaxHeld) {
    Span* cover = nullptr;
    for (int i = 0; i < gSweep.heldCount; ++i) {
      Span* h = gSweep.held[i];
      if (h->xl < q && h->xr >= q && (cover == nullptr || h->xl < cover->xl)) cover = h;
    }
    if (cover == nullptr) break;
    const Fix1616 c = cover->xl > p ? cover->xl : p;
    right[nRight++] = {cover, c, q};
    q = c;
  }
  for (int i = 0; i < nLeft; ++i) gSweep.od->drawMth(gSweep.skeleton, gSweep.od, left[i].span, left[i].x0, left[i].x1);
  for (int i = nRight - 1; i >= 0; --i)
    gSweep.od->drawMth(gSweep.skeleton, gSweep.od, right[i].span, right[i].x0, right[i].x1);
}
}  // namespace

SweepState& sweepState() { return gSweep; }

void initSweep() { gSweep = SweepState{}; }

void visWiz(Skeleton* skeleton, OutputDesc* od, Span* s) {
  gSweep.skeleton = skeleton;
  gSweep.od = od;
  if (static_cast<int64_t>(s->xr) - s->xl <= kMinWidth || s->xr <= gSweep.curX) {
    holdOrFree(s, gSweep.curX);
    return;
  }
  while (gSweep.head != nullptr) {
    if (s->xl < gSweep.nextX) {
      if (s->xl > gSweep.curX) advance(s->xl);
      break;
    }
    advance(gSweep.nextX);
    updateRX();
  }
  if (gSweep.head == nullptr && gSweep.heldCount > 0) fillGap(gSweep.curX, s->xl, gSweep.emptiedHere, true);
  gSweep.emptiedHere = false;
  firstEnter(s);
}

void visFlush(Skeleton* skeleton, OutputDesc* od) {
  gSweep.skeleton = skeleton;
  gSweep.od = od;
  while (gSweep.head != nullptr) {
    advance(gSweep.nextX);
    updateRX();
  }
  if (gSweep.heldCount > 0) fillGap(gSweep.curX, kNoX, gSweep.emptiedHere, false);
  purgeHeld(int64_t{kNoX} + 1);
  gSweep.emptiedHere = false;
  gSweep.curX = 0;
  gSweep.nextX = kNoX;
}

void firstEnter(Span* s) {
  gSweep.curX = s->xl;
  const Fix1616 w = wrapSub(s->xr, s->xl);
  s->z = s->start[kVarZ];
  if (s->delta[kVarZ] == 0) {
    s->dzdx = 0.0f;
    s->dz = 0;
  } else {
    s->dzdx = static_cast<float>(s->delta[kVarZ]) * (1.0f / static_cast<float>(w));
    s->dz = truncFloat(s->dzdx * 65536.0f);
  }
  enterSpan(s);
  updateRX();
}

void enterSpan(Span* s) {
  s->flags = static_cast<uint16_t>(s->flags & ~RX_STALE);
  s->rx = s->xr;
  Span* after = nullptr;
  for (Span* t = gSweep.head; t != nullptr && !behindOrEqual(t, s); t = t->next) after = t;
  linkAfter(after, s);
  stale(s->next);
  if (s->prev != nullptr) stale(s);
}

void bumpSpans(Fix1616 x) {
  gSweep.curX = x;
  gSweep.nextX = kNoX;
  for (Span* s = gSweep.head; s != nullptr;) {
    Span* next = s->next;
    if (static_cast<int64_t>(s->xr) <= static_cast<int64_t>(x) + kMinWidth) {
      unlink(s);
      stale(next);
      holdOrFree(s, x);
      s = next;
      continue;
    }
    if (s->dz != 0)
      s->z = truncFloat(static_cast<float>(x - s->xl) * s->dzdx + static_cast<float>(s->start[kVarZ]));
    const Span* p = s->prev;
    if (p == nullptr || s->z > p->z || (s->z == p->z && s->dz >= p->dz)) {
      if (s->rx == x) s->rx += kMinWidth;  // a crossing exactly at x must not stop the sweep twice
    } else {
      unlink(s);
      stale(next);
      Span* after = s->prev;
      while (after != nullptr && (after->z > s->z || (after->z == s->z && after->dz > s->dz))) after = after->prev;
      linkAfter(after, s);
      stale(s->next);
      if (s->prev != nullptr) {
        stale(s);
      } else {
        s->rx = s->xr;
      }
    }
    s = next;
  }
  gSweep.emptiedHere = gSweep.head == nullptr;
}

void updateRX() {
  gSweep.nextX = kNoX;
  for (Span* s = gSweep.head; s != nullptr; s = s->next) {
    if (s->flags & RX_STALE) {
      s->flags = static_cast<uint16_t>(s->flags & ~RX_STALE);
      s->rx = s->xr;
      if (s->prev != nullptr && gSweep.crossings) a_X_b(s->prev, s, &s->rx, gSweep.curX);
    }
    if (s->rx < gSweep.nextX) gSweep.nextX = s->rx;
  }
}

int a_X_b(const Span* a, const Span* b, Fix1616* limit, Fix1616 x) {
  if (a->dz <= b->dz) return 0;  // b never gains on a
  const int32_t aMax = a->z > a->zRight ? a->z : a->zRight;
  const int32_t bMin = b->z < b->zRight ? b->z : b->zRight;
  if (aMax <= bMin) return 0;
  // Compare at the nearer right end.
  const int64_t dx = int64_t{a->xr} - b->xr;
  int64_t dzr = int64_t{a->zRight} - b->zRight;
  if (dx > 0 && a->dz != 0) {
    dzr = truncFloat(static_cast<float>(dzr) - static_cast<float>(dx) * a->dzdx);
  } else if (dx < 0 && b->dz != 0) {
    dzr = truncFloat(static_cast<float>(dzr) - static_cast<float>(dx) * b->dzdx);
  }
  if (dzr <= 0) return 0;
  const float c0 = static_cast<float>(int64_t{a->z} - b->z) / (b->dzdx - a->dzdx);
  int64_t c = int64_t{truncFloat(c0)} + x + kCrossPad;
  if (b->xr <= c) return 0;
  if (c <= x) c = int64_t{x} + kCrossPad;
  *limit = static_cast<Fix1616>(c);
  return 1;
}
