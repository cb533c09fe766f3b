#include "polyscan/visibility.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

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

// Depth at x, as the sweep evaluates it there.
int32_t depthAt(const Span* s, Fix1616 x) {
  if (s->dz == 0) return s->z;
  return truncFloat(static_cast<float>(wrapSub(x, s->xl)) * s->dzdx + static_cast<float>(s->start[kVarZ]));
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

// One span's values as the crossing test reads them.
struct DepthLine {
  int32_t z, zRight, dz;
  Fix1616 xr;
  float dzdx;
};

// Where b, behind a, comes in front of it: 1 when that lowers *limit.
int crossing(const DepthLine& a, const DepthLine& b, Fix1616* limit, Fix1616 x) {
  if (a.dz <= b.dz) return 0;  // b never gains on a
  const int32_t aMax = a.z > a.zRight ? a.z : a.zRight;
  const int32_t bMin = b.z < b.zRight ? b.z : b.zRight;
  if (aMax <= bMin) return 0;
  // Compare at the nearer right end.
  const int64_t dx = int64_t{a.xr} - b.xr;
  int64_t dzr = int64_t{a.zRight} - b.zRight;
  if (dx > 0 && a.dz != 0) {
    dzr = truncFloat(static_cast<float>(dzr) - static_cast<float>(dx) * a.dzdx);
  } else if (dx < 0 && b.dz != 0) {
    dzr = truncFloat(static_cast<float>(dzr) - static_cast<float>(dx) * b.dzdx);
  }
  if (dzr <= 0) return 0;
  const float c0 = static_cast<float>(int64_t{a.z} - b.z) / (b.dzdx - a.dzdx);
  int64_t c = int64_t{truncFloat(c0)} + x + kCrossPad;
  if (b.xr <= c) return 0;
  if (c <= x) c = int64_t{x} + kCrossPad;
  *limit = static_cast<Fix1616>(c);
  return 1;
}

DepthLine lineAt(const SweepOrder& o, size_t i) { return {o.z[i], o.zRight[i], o.dz[i], o.xr[i], o.dzdx[i]}; }

// Room for one more span in every table of the order.
void reserveOne(SweepOrder& o) {
  const size_t need = o.n + 1;
  if (o.span.size() >= need) return;
  const size_t cap = need < 16 ? 16 : need * 2;
  o.span.resize(cap);
  o.xl.resize(cap);
  o.xr.resize(cap);
  o.rx.resize(cap);
  o.z.resize(cap);
  o.dz.resize(cap);
  o.zRight.resize(cap);
  o.dzdx.resize(cap);
  o.z0.resize(cap);
  o.stale.resize(cap);
}

// Calls fn with each table of the order.
template <typename Fn>
void forEachTable(SweepOrder& o, Fn fn) {
  fn(o.span.data());
  fn(o.xl.data());
  fn(o.xr.data());
  fn(o.rx.data());
  fn(o.z.data());
  fn(o.dz.data());
  fn(o.zRight.data());
  fn(o.dzdx.data());
  fn(o.z0.data());
  fn(o.stale.data());
}
// Moves the entries from at on up by one, leaving at free.
void openSlot(SweepOrder& o, size_t at) {
  const size_t count = o.n - at;
  forEachTable(o, [&](auto* t) { std::memmove(t + at + 1, t + at, count * sizeof *t); });
  ++o.n;
}
// Copies entry from over entry to.
void moveEntry(SweepOrder& o, size_t from, size_t to) {
  forEachTable(o, [&](auto* t) { t[to] = t[from]; });
}

// Fills entry i from span s, which has its depth set.
void fillEntry(SweepOrder& o, size_t i, Span* s) {
  o.span[i] = s;
  o.xl[i] = s->xl;
  o.xr[i] = s->xr;
  o.rx[i] = s->xr;
  o.z[i] = s->z;
  o.dz[i] = s->dz;
  o.zRight[i] = s->zRight;
  o.dzdx[i] = s->dzdx;
  o.z0[i] = static_cast<float>(s->start[kVarZ]);
  o.stale[i] = 0;
}

// Links the order's spans for a draw, up to the first opaque surface (all
// of them without one): what the draw walks.
Span* linkForDraw(Span* const* list, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    Span* s = list[i];
    s->prev = i > 0 ? list[i - 1] : nullptr;
    s->next = i + 1 < n ? list[i + 1] : nullptr;
    if ((s->flags & (OPAQUE | SHADOW_VOL)) == OPAQUE) break;
  }
  return n > 0 ? list[0] : nullptr;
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

// Puts h into the list at x, as enterSpan would there.
void insertAt(std::vector<Span*>& list, Span* h, Fix1616 x) {
  const int32_t z = depthAt(h, x);
  size_t at = 0;
  for (; at < list.size(); ++at) {
    const Span* t = list[at];
    const int32_t tz = depthAt(t, x);
    if (tz > z || (tz == z && t->dz >= h->dz)) break;
  }
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), h);
}

void drawOrder(Frame* f, Fix1616 x0, Fix1616 x1) {
  SweepOrder& o = f->sweep.order;
  if (o.n > 0) f->od->drawMth(f, linkForDraw(o.span.data(), o.n), x0, x1);
}

// Draws [x0, x1) of the line. The set and order of the active spans is
// fixed over it; held spans join the depth order over the parts they
// still cover that hold a sample point, and only there is the interval
// cut, so an interval without them is drawn exactly as before.
void draw(Frame* f, Fix1616 x0, Fix1616 x1) {
  SweepState& sw = f->sweep;
  if (!sw.held.empty()) purgeHeld(f, x0);
  if (sw.held.empty()) {
    drawOrder(f, x0, x1);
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
    drawOrder(f, x0, x1);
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
  const SweepOrder& o = sw.order;
  std::vector<Span*>& list = sw.drawOrder;
  for (size_t i = 0; i + 1 < cuts.size(); ++i) {
    const Fix1616 a = cuts[i], b = cuts[i + 1];
    list.assign(o.span.begin(), o.span.begin() + static_cast<std::ptrdiff_t>(o.n));
    for (const HeldPart& p : parts)
      if (p.lo <= a && p.hi >= b) insertAt(list, p.span, a);
    if (!list.empty()) f->od->drawMth(f, linkForDraw(list.data(), list.size()), a, b);
  }
}

// A stale span's place in the depth order holds up to its end or to where
// it passes the span ahead.
void refreshRX(SweepState& sw, size_t i) {
  SweepOrder& o = sw.order;
  o.stale[i] = 0;
  o.rx[i] = o.xr[i];
  if (i > 0 && sw.crossings) crossing(lineAt(o, i - 1), lineAt(o, i), &o.rx[i], sw.curX);
}

Fix1616 smallestRX(const SweepOrder& o) {
  const Fix1616* rx = o.rx.data();
  Fix1616 m = kNoX;
  for (size_t i = 0; i < o.n; ++i) m = rx[i] < m ? rx[i] : m;
  return m;
}

// After the span at i entered, only it and the span behind it may be
// stale; nextX held the smallest rx of the others, unless the span behind
// held it.
void refreshEntered(SweepState& sw, size_t i) {
  SweepOrder& o = sw.order;
  const bool hasNext = i + 1 < o.n;
  const bool nextHeldMin = hasNext && o.rx[i + 1] <= sw.nextX;
  if (o.stale[i]) refreshRX(sw, i);
  if (hasNext && o.stale[i + 1]) refreshRX(sw, i + 1);
  if (nextHeldMin) {
    sw.nextX = smallestRX(o);
    return;
  }
  if (o.rx[i] < sw.nextX) sw.nextX = o.rx[i];
  if (hasNext && o.rx[i + 1] < sw.nextX) sw.nextX = o.rx[i + 1];
}

// Every sloped span's depth at x, in one loop over the order.
void depthsAt(SweepOrder& o, Fix1616 x) {
  const size_t n = o.n;
  const Fix1616* __restrict xl = o.xl.data();
  const int32_t* __restrict dz = o.dz.data();
  const float* __restrict dzdx = o.dzdx.data();
  const float* __restrict z0 = o.z0.data();
  int32_t* __restrict z = o.z.data();
  for (size_t i = 0; i < n; ++i) {
    const int32_t at = truncFloat(static_cast<float>(wrapSub(x, xl[i])) * dzdx[i] + z0[i]);
    z[i] = dz[i] != 0 ? at : z[i];
  }
}

// Whether a span ends by x plus the removal distance.
bool anyEnded(const SweepOrder& o, Fix1616 x) {
  const int64_t lim64 = int64_t{x} + kMinWidth;
  const Fix1616 lim = lim64 > INT32_MAX ? INT32_MAX : static_cast<Fix1616>(lim64);
  const Fix1616* __restrict xr = o.xr.data();
  bool any = false;
  for (size_t i = 0; i < o.n; ++i) any |= xr[i] <= lim;
  return any;
}

// The spans that end by x leave, in order; a span whose predecessor left
// becomes stale.
void removeEnded(Frame* f, Fix1616 x) {
  SweepOrder& o = f->sweep.order;
  const int64_t lim = int64_t{x} + kMinWidth;
  size_t w = 0;
  bool leftBefore = false;
  for (size_t i = 0; i < o.n; ++i) {
    if (o.xr[i] <= lim) {
      letGo(f, o.span[i], x, true);
      leftBefore = true;
      continue;
    }
    if (w != i) moveEntry(o, i, w);
    if (leftBefore) o.stale[w] = 1;
    leftBefore = false;
    ++w;
  }
  o.n = w;
}

// Whether every span lies behind its predecessor, or as deep and not
// shallower in slope.
bool inOrder(const SweepOrder& o) {
  const int32_t* __restrict z = o.z.data();
  const int32_t* __restrict dz = o.dz.data();
  bool ok = true;
  for (size_t i = 1; i < o.n; ++i) ok &= z[i] > z[i - 1] || (z[i] == z[i - 1] && dz[i] >= dz[i - 1]);
  return ok;
}

// The walk of an order that is out of place somewhere, span by span: a
// span out of order moves forward past every span deeper than it, or as
// deep and steeper; as long as none has moved, each stale span gets its rx
// from its settled predecessor and nextX is gathered on the way. After a
// move, spans already passed may be stale again, so updateRX walks once
// more.
void reorder(SweepState& sw, Fix1616 x) {
  SweepOrder& o = sw.order;
  bool moved = false;
  for (size_t i = 0; i < o.n; ++i) {
    const int32_t z = o.z[i], dz = o.dz[i];
    if (i == 0 || z > o.z[i - 1] || (z == o.z[i - 1] && dz >= o.dz[i - 1])) {
      if (o.rx[i] == x) o.rx[i] += kMinWidth;  // a crossing exactly at x must not stop the sweep twice
      if (!moved) {
        if (o.stale[i]) refreshRX(sw, i);
        if (o.rx[i] < sw.nextX) sw.nextX = o.rx[i];
      }
      continue;
    }
    moved = true;
    if (i + 1 < o.n) o.stale[i + 1] = 1;
    size_t at = i - 1;  // the span goes before the entry at `at`
    while (at > 0 && (o.z[at - 1] > z || (o.z[at - 1] == z && o.dz[at - 1] > dz))) --at;
    // Rotate entry i down to at.
    forEachTable(o, [&](auto* t) {
      const auto v = t[i];
      std::memmove(t + at + 1, t + at, (i - at) * sizeof *t);
      t[at] = v;
    });
    o.stale[at + 1] = 1;
    if (at > 0) {
      o.stale[at] = 1;
    } else {
      o.rx[at] = o.xr[at];
    }
  }
  if (moved) updateRX(&sw);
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
  while (sw.order.n > 0) {
    if (s->xl < sw.nextX) {
      if (s->xl > sw.curX) advance(f, s->xl);
      break;
    }
    advance(f, sw.nextX);
  }
  if (sw.order.n == 0 && s->xl > sw.curX) draw(f, sw.curX, s->xl);  // only held spans draw there
  firstEnter(f, s);
}

void visFlush(Frame* f) {
  SweepState& sw = f->sweep;
  while (sw.order.n > 0) advance(f, sw.nextX);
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
}

void enterSpan(SweepState* sweep, Span* s) {
  SweepState& sw = *sweep;
  SweepOrder& o = sw.order;
  s->flags = static_cast<uint16_t>(s->flags & ~RX_STALE);
  s->rx = s->xr;
  reserveOne(o);
  // Before the first span deeper than s, or as deep and not shallower in
  // slope: among spans of equal depth and slope the newest is in front.
  size_t at = 0;
  while (at < o.n && !(o.z[at] > s->z || (o.z[at] == s->z && o.dz[at] >= s->dz))) ++at;
  openSlot(o, at);
  fillEntry(o, at, s);
  if (at + 1 < o.n) o.stale[at + 1] = 1;
  if (at > 0) o.stale[at] = 1;
  refreshEntered(sw, at);
}

// Spans ended by x leave, the others get their depth at x and keep the
// order, each stale rx is recomputed and nextX is their smallest rx. The
// common case, every span still in order, is a few plain loops over the
// order's tables.
void bumpSpans(Frame* f, Fix1616 x) {
  SweepState& sw = f->sweep;
  SweepOrder& o = sw.order;
  sw.curX = x;
  sw.nextX = kNoX;
  depthsAt(o, x);
  if (anyEnded(o, x)) removeEnded(f, x);
  if (!inOrder(o)) {
    reorder(sw, x);
    return;
  }
  const size_t n = o.n;
  const uint8_t* __restrict stale = o.stale.data();
  uint8_t anyStale = 0;
  for (size_t i = 0; i < n; ++i) anyStale |= stale[i];
  if (anyStale != 0)
    for (size_t i = 0; i < n; ++i)
      if (o.stale[i]) refreshRX(sw, i);
  Fix1616* __restrict rx = o.rx.data();
  Fix1616 m = kNoX;
  for (size_t i = 0; i < n; ++i) {
    // A crossing exactly at x must not stop the sweep twice.
    const Fix1616 r = rx[i] == x ? rx[i] + kMinWidth : rx[i];
    rx[i] = r;
    m = r < m ? r : m;
  }
  sw.nextX = m;
}

void updateRX(SweepState* sweep) {
  SweepState& sw = *sweep;
  SweepOrder& o = sw.order;
  sw.nextX = kNoX;
  for (size_t i = 0; i < o.n; ++i) {
    if (o.stale[i]) refreshRX(sw, i);
    if (o.rx[i] < sw.nextX) sw.nextX = o.rx[i];
  }
}

int a_X_b(const Span* a, const Span* b, Fix1616* limit, Fix1616 x) {
  return crossing({a->z, a->zRight, a->dz, a->xr, a->dzdx}, {b->z, b->zRight, b->dz, b->xr, b->dzdx}, limit, x);
}
