#include "polyscan/visibility.h"

#include <algorithm>
#include <cstdint>

#include "display/filter_kinds.h"
#include "polyscan/output_desc.h"
#include "polyscan/frame.h"
#include "shading/span.h"
#include "scene/trunc_float.h"

namespace {
// Spans that end within this of the sweep position leave the sweep, and
// narrower spans never enter it; what they still cover is drawn as held.
constexpr Fix1616 kMinWidth = 0x100;
// Crossings are placed this far past the computed point, so the sweep
// always advances.
constexpr Fix1616 kCrossPad = 0x80;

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

// truncFloat with the common case, a value well inside 32 bits, tested
// first: the same result for every value.
inline int32_t truncDepth(float v) {
  if (v > -2147483648.0f && v < 2147483648.0f) return static_cast<int32_t>(v);
  return truncFloat(v);
}

// Depth at x, as the sweep evaluates it there.
int32_t depthAt(const Span* s, Fix1616 x) {
  if (s->dz == 0) return s->z;
  return truncDepth(static_cast<float>(x - s->xl) * s->dzdx + static_cast<float>(s->start[kVarZ]));
}

// Depth at xl and the slope, as a span gets them when it enters.
void setDepth(Span* s) {
  const Fix1616 w = wrapSub(s->xr, s->xl);
  s->z = s->start[kVarZ];
  if (s->delta[kVarZ] == 0) {
    s->dzdx = 0.0f;
    s->dz = 0;
  } else {
    s->dzdx = static_cast<float>(s->delta[kVarZ]) * (1.0f / static_cast<float>(w));
    s->dz = truncFloat(s->dzdx * 65536.0f);
  }
}

// Whether [lo, hi) holds a point where the run builder samples: a piece
// weighs as many sample points as lie in (lo, hi].
bool holdsSample(const SweepState& sw, Fix1616 lo, Fix1616 hi) { return (hi >> sw.sampleShift) != (lo >> sw.sampleShift); }

// The sweep lets s go at x before its right end (too narrow, or ending
// within the removal distance). What it still covers is kept for the draws
// when it holds a sample point; otherwise nothing of it could show.
void letGo(Frame* f, Span* s, Fix1616 x, bool entered) {
  SweepState& sw = f->sweep;
  const Fix1616 lo = s->xl > x ? s->xl : x;
  if (s->xr > lo && holdsSample(sw, lo, s->xr)) {
    if (!entered) setDepth(s);
    s->next = s->prev = nullptr;
    sw.held.push_back(s);
    return;
  }
  giveItem(f->pools.SpanMgr, s);
}

// Frees the held spans that end by x, keeping the others in arrival order.
void purgeHeld(Frame* f, int64_t x) {
  SweepState& sw = f->sweep;
  size_t kept = 0;
  for (Span* h : sw.held) {
    if (h->xr <= x) {
      giveItem(f->pools.SpanMgr, h);
    } else {
      sw.held[kept++] = h;
    }
  }
  sw.held.resize(kept);
}

// Puts h into the depth order at x, as enterSpan would there.
void insertAt(SweepState& sw, Span* h, Fix1616 x) {
  const int32_t z = depthAt(h, x);
  Span* after = nullptr;
  for (Span* t = sw.head; t != nullptr; t = t->next) {
    const int32_t tz = depthAt(t, x);
    if (tz > z || (tz == z && t->dz >= h->dz)) break;
    after = t;
  }
  linkAfter(sw, after, h);
}

// Draws [x0, x1) of the line. The set and order of the active spans is
// fixed over it; held spans join the depth order over the parts they
// still cover that hold a sample point, and only there is the interval
// cut, so an interval without them is drawn exactly as before.
void draw(Frame* f, Fix1616 x0, Fix1616 x1) {
  SweepState& sw = f->sweep;
  if (!sw.held.empty()) purgeHeld(f, x0);
  if (sw.held.empty()) {
    if (sw.head != nullptr) f->od->drawMth(f, sw.head, x0, x1);
    return;
  }
  std::vector<HeldPart>& parts = sw.heldParts;
  parts.clear();
  for (Span* h : sw.held) {
    const Fix1616 lo = h->xl > x0 ? h->xl : x0;
    const Fix1616 hi = h->xr < x1 ? h->xr : x1;
    if (lo < hi && holdsSample(sw, lo, hi)) parts.push_back({h, lo, hi});
  }
  if (parts.empty()) {
    if (sw.head != nullptr) f->od->drawMth(f, sw.head, x0, x1);
    return;
  }
  std::vector<Fix1616>& cuts = sw.cuts;
  cuts.assign({x0, x1});
  for (const HeldPart& p : parts) {
    cuts.push_back(p.lo);
    cuts.push_back(p.hi);
  }
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  for (size_t i = 0; i + 1 < cuts.size(); ++i) {
    const Fix1616 a = cuts[i], b = cuts[i + 1];
    for (const HeldPart& p : parts)
      if (p.lo <= a && p.hi >= b) insertAt(sw, p.span, a);
    if (sw.head != nullptr) f->od->drawMth(f, sw.head, a, b);
    for (const HeldPart& p : parts)
      if (p.lo <= a && p.hi >= b) unlink(sw, p.span);
  }
}

// A stale span's place in the depth order holds up to its end or to where
// it passes the span ahead.
void refreshRX(SweepState& sw, Span* s) {
  s->flags = static_cast<uint16_t>(s->flags & ~RX_STALE);
  s->rx = s->xr;
  if (s->prev != nullptr && sw.crossings) a_X_b(s->prev, s, &s->rx, sw.curX);
}

Fix1616 smallestRX(const SweepState& sw) {
  Fix1616 m = kNoX;
  for (const Span* s = sw.head; s != nullptr; s = s->next)
    if (s->rx < m) m = s->rx;
  return m;
}

// After s entered, only s and the span behind it may be stale; nextX held
// the smallest rx of the others, unless the span behind s held it.
void refreshEntered(SweepState& sw, Span* s) {
  Span* n = s->next;
  const bool nextHeldMin = n != nullptr && n->rx <= sw.nextX;
  if (s->flags & RX_STALE) refreshRX(sw, s);
  if (n != nullptr && (n->flags & RX_STALE)) refreshRX(sw, n);
  if (nextHeldMin) {
    sw.nextX = smallestRX(sw);
    return;
  }
  if (s->rx < sw.nextX) sw.nextX = s->rx;
  if (n != nullptr && n->rx < sw.nextX) sw.nextX = n->rx;
}

// Draws up to x and moves the sweep there (nextX included).
void advance(Frame* f, Fix1616 x) {
  draw(f, f->sweep.curX, x);
  bumpSpans(f, x);
}
}  // namespace

void startSweep(Frame* f, int32_t row) {
  SweepState& sw = f->sweep;
  sw.row = row;
  const FilterKind* kind = f->od->kind;
  sw.sampleShift = kind != nullptr ? 16 - kind->coverBits : 12;
}

void visWiz(Frame* f, Span* s) {
  SweepState& sw = f->sweep;
  if (static_cast<int64_t>(s->xr) - s->xl <= kMinWidth || s->xr <= sw.curX) {
    letGo(f, s, sw.curX, false);
    return;
  }
  while (sw.head != nullptr) {
    if (s->xl < sw.nextX) {
      if (s->xl > sw.curX) advance(f, s->xl);
      break;
    }
    advance(f, sw.nextX);
  }
  if (sw.head == nullptr && s->xl > sw.curX) draw(f, sw.curX, s->xl);  // only held spans draw there
  firstEnter(f, s);
}

void visFlush(Frame* f) {
  SweepState& sw = f->sweep;
  while (sw.head != nullptr) advance(f, sw.nextX);
  if (!sw.held.empty()) {
    draw(f, sw.curX, kNoX);
    purgeHeld(f, int64_t{kNoX} + 1);
  }
  sw.curX = 0;
  sw.nextX = kNoX;
}

void firstEnter(Frame* f, Span* s) {
  f->sweep.curX = s->xl;
  setDepth(s);
  enterSpan(&f->sweep, s);
  refreshEntered(f->sweep, s);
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

// One walk: spans ended by x leave, the others get their depth at x and
// keep the order; as long as no span has moved, each stale span gets its
// rx from its settled predecessor and nextX is gathered on the way. After a
// move, spans already passed may be stale again, so updateRX walks once more.
void bumpSpans(Frame* f, Fix1616 x) {
  SweepState& sw = f->sweep;
  sw.curX = x;
  Fix1616 nextX = kNoX;  // kept here: nothing the walk calls reads it
  bool moved = false;
  for (Span* s = sw.head; s != nullptr;) {
    Span* next = s->next;
    if (static_cast<int64_t>(s->xr) <= static_cast<int64_t>(x) + kMinWidth) {
      unlink(sw, s);
      stale(next);
      letGo(f, s, x, true);
      s = next;
      continue;
    }
    if (s->dz != 0)
      s->z = truncDepth(static_cast<float>(x - s->xl) * s->dzdx + static_cast<float>(s->start[kVarZ]));
    const Span* p = s->prev;
    if (p == nullptr || s->z > p->z || (s->z == p->z && s->dz >= p->dz)) {
      if (s->rx == x) s->rx += kMinWidth;  // a crossing exactly at x must not stop the sweep twice
      if (!moved) {
        if (s->flags & RX_STALE) refreshRX(sw, s);
        if (s->rx < nextX) nextX = s->rx;
      }
    } else {
      moved = true;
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
  sw.nextX = nextX;
  if (moved) updateRX(&sw);
}

void updateRX(SweepState* sweep) {
  SweepState& sw = *sweep;
  sw.nextX = kNoX;
  for (Span* s = sw.head; s != nullptr; s = s->next) {
    if (s->flags & RX_STALE) refreshRX(sw, s);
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
    dzr = truncDepth(static_cast<float>(dzr) - static_cast<float>(dx) * a->dzdx);
  } else if (dx < 0 && b->dz != 0) {
    dzr = truncDepth(static_cast<float>(dzr) - static_cast<float>(dx) * b->dzdx);
  }
  if (dzr <= 0) return 0;
  const float c0 = static_cast<float>(int64_t{a->z} - b->z) / (b->dzdx - a->dzdx);
  int64_t c = int64_t{truncDepth(c0)} + x + kCrossPad;
  if (b->xr <= c) return 0;
  if (c <= x) c = int64_t{x} + kCrossPad;
  *limit = static_cast<Fix1616>(c);
  return 1;
}
