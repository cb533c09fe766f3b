#include "polyscan/visibility.h"

#include <cstdint>

#include "polyscan/output_desc.h"
#include "polyscan/frame.h"
#include "shading/span.h"
#include "shading/trunc_float.h"

namespace {
// Spans that end within this of the sweep position are done; narrower
// spans are not drawn at all.
constexpr Fix1616 kMinWidth = 0x100;
// Crossings are placed this far past the computed point, so the sweep
// always advances.
constexpr Fix1616 kCrossPad = 0x80;

void draw(Frame* f, Fix1616 x0, Fix1616 x1) { f->od->drawMth(f, f->sweep.head, x0, x1); }

void stale(Span* s) {
  if (s != nullptr) s->flags |= RX_STALE;
}

void unlink(SweepState& sw, Span* s) {
  if (s->prev != nullptr) {
    s->prev->next = s->next;
  } else {
    sw.head = s->next;
  }
  if (s->next != nullptr) s->next->prev = s->prev;
}

void linkAfter(SweepState& sw, Span* after, Span* s) {
  s->prev = after;
  s->next = after != nullptr ? after->next : sw.head;
  if (s->next != nullptr) s->next->prev = s;
  if (after != nullptr) {
    after->next = s;
  } else {
    sw.head = s;
  }
}

// Depth order: t lies behind s (so s goes before it) when t is deeper, or
// as deep and not shallower in slope.
bool behindOrEqual(const Span* t, const Span* s) { return t->z > s->z || (t->z == s->z && t->dz >= s->dz); }

void advance(Frame* f, Fix1616 x) {
  draw(f, f->sweep.curX, x);
  bumpSpans(f, x);
}

void freeHeld(Frame* f, int i) {
  SweepState& sw = f->sweep;
  giveItem(f->pools.SpanMgr, sw.held[i]);
  sw.held[i] = sw.held[--sw.heldCount];
}

// Frees the held spans that end by x.
void purgeHeld(Frame* f, int64_t x) {
  SweepState& sw = f->sweep;
  for (int i = 0; i < sw.heldCount;) {
    if (sw.held[i]->xr <= x) {
      freeHeld(f, i);
    } else {
      ++i;
    }
  }
}

// Keeps s, a surface the sweep let go at x before its right end, or frees it.
void holdOrFree(Frame* f, Span* s, Fix1616 x) {
  SweepState& sw = f->sweep;
  if (s->xr > x && (s->flags & SHADOW_VOL) == 0) {
    if (sw.heldCount == kMaxHeld) purgeHeld(f, x);
    if (sw.heldCount < kMaxHeld) {
      s->next = s->prev = nullptr;
      sw.held[sw.heldCount++] = s;
      return;
    }
  }
  giveItem(f->pools.SpanMgr, s);
}

// [a, b) has no span of the sweep; a drawn span ends at a when fromLeft,
// one starts at b when toRight. The held spans that continue a drawn span
// without a break draw over that part, each alone; the rest stays
// background, so a narrow span on its own is still not drawn.
void fillGap(Frame* f, Fix1616 a, Fix1616 b, bool fromLeft, bool toRight) {
  SweepState& sw = f->sweep;
  purgeHeld(f, a);
  if (sw.heldCount == 0) return;
  struct Piece {
    Span* span;
    Fix1616 x0, x1;
  };
  Piece left[kMaxHeld], right[kMaxHeld];
  int nLeft = 0, nRight = 0;
  Fix1616 p = a;
  while (fromLeft && p < b && nLeft < kMaxHeld) {
    Span* cover = nullptr;
    for (int i = 0; i < sw.heldCount; ++i) {
      Span* h = sw.held[i];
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
    for (int i = 0; i < sw.heldCount; ++i) {
      Span* h = sw.held[i];
      if (h->xl < q && h->xr >= q && (cover == nullptr || h->xl < cover->xl)) cover = h;
    }
    if (cover == nullptr) break;
    const Fix1616 c = cover->xl > p ? cover->xl : p;
    right[nRight++] = {cover, c, q};
    q = c;
  }
  for (int i = 0; i < nLeft; ++i) f->od->drawMth(f, left[i].span, left[i].x0, left[i].x1);
  for (int i = nRight - 1; i >= 0; --i) f->od->drawMth(f, right[i].span, right[i].x0, right[i].x1);
}
}  // namespace

void startSweep(Frame* f, int32_t row) { f->sweep.row = row; }

void visWiz(Frame* f, Span* s) {
  SweepState& sw = f->sweep;
  if (static_cast<int64_t>(s->xr) - s->xl <= kMinWidth || s->xr <= sw.curX) {
    holdOrFree(f, s, sw.curX);
    return;
  }
  while (sw.head != nullptr) {
    if (s->xl < sw.nextX) {
      if (s->xl > sw.curX) advance(f, s->xl);
      break;
    }
    advance(f, sw.nextX);
    updateRX(&sw);
  }
  if (sw.head == nullptr && sw.heldCount > 0) fillGap(f, sw.curX, s->xl, sw.emptiedHere, true);
  sw.emptiedHere = false;
  firstEnter(f, s);
}

void visFlush(Frame* f) {
  SweepState& sw = f->sweep;
  while (sw.head != nullptr) {
    advance(f, sw.nextX);
    updateRX(&sw);
  }
  if (sw.heldCount > 0) fillGap(f, sw.curX, kNoX, sw.emptiedHere, false);
  purgeHeld(f, int64_t{kNoX} + 1);
  sw.emptiedHere = false;
  sw.curX = 0;
  sw.nextX = kNoX;
}

void firstEnter(Frame* f, Span* s) {
  f->sweep.curX = s->xl;
  const Fix1616 w = wrapSub(s->xr, s->xl);
  s->z = s->start[kVarZ];
  if (s->delta[kVarZ] == 0) {
    s->dzdx = 0.0f;
    s->dz = 0;
  } else {
    s->dzdx = static_cast<float>(s->delta[kVarZ]) * (1.0f / static_cast<float>(w));
    s->dz = truncFloat(s->dzdx * 65536.0f);
  }
  enterSpan(&f->sweep, s);
  updateRX(&f->sweep);
}

void enterSpan(SweepState* sweep, Span* s) {
  SweepState& sw = *sweep;
  s->flags = static_cast<uint16_t>(s->flags & ~RX_STALE);
  s->rx = s->xr;
  Span* after = nullptr;
  for (Span* t = sw.head; t != nullptr && !behindOrEqual(t, s); t = t->next) after = t;
  linkAfter(sw, after, s);
  stale(s->next);
  if (s->prev != nullptr) stale(s);
}

void bumpSpans(Frame* f, Fix1616 x) {
  SweepState& sw = f->sweep;
  sw.curX = x;
  sw.nextX = kNoX;
  for (Span* s = sw.head; s != nullptr;) {
    Span* next = s->next;
    if (static_cast<int64_t>(s->xr) <= static_cast<int64_t>(x) + kMinWidth) {
      unlink(sw, s);
      stale(next);
      holdOrFree(f, s, x);
      s = next;
      continue;
    }
    if (s->dz != 0)
      s->z = truncFloat(static_cast<float>(x - s->xl) * s->dzdx + static_cast<float>(s->start[kVarZ]));
    const Span* p = s->prev;
    if (p == nullptr || s->z > p->z || (s->z == p->z && s->dz >= p->dz)) {
      if (s->rx == x) s->rx += kMinWidth;  // a crossing exactly at x must not stop the sweep twice
    } else {
      unlink(sw, s);
      stale(next);
      Span* after = s->prev;
      while (after != nullptr && (after->z > s->z || (after->z == s->z && after->dz > s->dz))) after = after->prev;
      linkAfter(sw, after, s);
      stale(s->next);
      if (s->prev != nullptr) {
        stale(s);
      } else {
        s->rx = s->xr;
      }
    }
    s = next;
  }
  sw.emptiedHere = sw.head == nullptr;
}

void updateRX(SweepState* sweep) {
  SweepState& sw = *sweep;
  sw.nextX = kNoX;
  for (Span* s = sw.head; s != nullptr; s = s->next) {
    if (s->flags & RX_STALE) {
      s->flags = static_cast<uint16_t>(s->flags & ~RX_STALE);
      s->rx = s->xr;
      if (s->prev != nullptr && sw.crossings) a_X_b(s->prev, s, &s->rx, sw.curX);
    }
    if (s->rx < sw.nextX) sw.nextX = s->rx;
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
