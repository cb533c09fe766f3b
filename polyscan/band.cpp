#include "polyscan/band.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "polyscan/pen.h"
#include "polyscan/render_pools.h"
#include "polyscan/skeleton.h"
#include "polyscan/view_port.h"
#include "runtime/memory.h"
#include "scene/trunc_float.h"
#include "shading/mul_fix1616.h"
#include "shading/passive_edge.h"

namespace {
// Room for at least n edges in *array, keeping the first `keep`; grows by
// doubling, so that a band grows with its largest line only.
void reserveEdges(ActiveEdge** array, int32_t* cap, int32_t n, int32_t keep) {
  if (n <= *cap) return;
  int32_t want = *cap < 64 ? 64 : *cap;
  while (want < n) want *= 2;
  auto* grown = static_cast<ActiveEdge*>(getBytes(static_cast<uint32_t>(want) * sizeof(ActiveEdge)));
  if (*array != nullptr) {
    if (keep > 0) std::memcpy(grown, *array, static_cast<size_t>(keep) * sizeof(ActiveEdge));
    freeBytes(*array);
  }
  *array = grown;
  *cap = want;
}
}  // namespace

Band* newBand(RenderPools* pools) {
  Band* band = newObjectOf<Band>(freeBand);
  band->pools = pools;
  return band;
}

void freeBand(Object* object) {
  auto* band = static_cast<Band*>(object);
  for (int32_t i = 0; i < band->count; ++i)
    if (band->edges[i].pen != nullptr) freePEN(band->pools, band->edges[i].pen);
  for (void* p : {static_cast<void*>(band->edges), static_cast<void*>(band->spare), static_cast<void*>(band->pairs),
                  static_cast<void*>(band->lefts), static_cast<void*>(band->partners),
                  static_cast<void*>(band->pend), static_cast<void*>(band->sortKeys)})
    if (p != nullptr) freeBytes(p);
  freeBytes(band);
}

void emptyBand(Band* band) { band->count = 0; }

void addToBand(Band* band, const ActiveEdge& edge) {
  reserveEdges(&band->edges, &band->cap, band->count + 1, band->count);
  int32_t at = 0;
  while (at < band->count && band->edges[at].x < edge.x) ++at;
  std::memmove(band->edges + at + 1, band->edges + at, static_cast<size_t>(band->count - at) * sizeof(ActiveEdge));
  band->edges[at] = edge;
  ++band->count;
}

void pushToBand(Band* band, const ActiveEdge& edge) {
  reserveEdges(&band->edges, &band->cap, band->count + 1, band->count);
  band->edges[band->count++] = edge;
}

void sortBand(Band* band) {
  const int32_t n = band->count;
  if (n < 2) return;
  if (static_cast<uint32_t>(n) > band->sortCap) {
    uint32_t cap = band->sortCap < 64 ? 64 : band->sortCap;
    while (cap < static_cast<uint32_t>(n)) cap *= 2;
    if (band->sortKeys != nullptr) freeBytes(band->sortKeys);
    band->sortKeys = static_cast<uint64_t*>(getBytes(cap * static_cast<uint32_t>(sizeof(uint64_t))));
    band->sortCap = cap;
  }
  // Keys of x (its sign flipped, so that unsigned order is signed order) and
  // the reversed push position: all distinct, so any sort of them is stable.
  const ActiveEdge* e = band->edges;
  bool sorted = true;
  for (int32_t i = 0; i < n; ++i) {
    band->sortKeys[i] = (uint64_t{static_cast<uint32_t>(e[i].x) ^ 0x80000000u} << 32) |
                        static_cast<uint32_t>(n - 1 - i);
    if (i > 0 && band->sortKeys[i] < band->sortKeys[i - 1]) sorted = false;
  }
  if (sorted) return;
  std::sort(band->sortKeys, band->sortKeys + n);
  reserveEdges(&band->spare, &band->spareCap, n, 0);
  for (int32_t i = 0; i < n; ++i)
    band->spare[i] = e[n - 1 - static_cast<int32_t>(static_cast<uint32_t>(band->sortKeys[i]))];
  std::swap(band->edges, band->spare);
  std::swap(band->cap, band->spareCap);
}

void mergeBands(Band* active, Band* entering) {
  const int32_t k = entering->count;
  if (k == 0) return;
  const int32_t n = active->count;
  reserveEdges(&active->edges, &active->cap, n + k, n);
  // From the back: only the active edges right of the leftmost entering one
  // move, and each by the entering edges left of it.
  ActiveEdge* a = active->edges;
  const ActiveEdge* e = entering->edges;
  int32_t i = n - 1, j = k - 1, w = n + k - 1;
  while (j >= 0) {
    if (i >= 0 && a[i].x >= e[j].x) {
      a[w--] = a[i--];
    } else {
      a[w--] = e[j--];
    }
  }
  active->count = n + k;
  emptyBand(entering);
}

namespace {
// The part of a whole step, in 16.16, from the line above down to an end
// point at yBottom between it and curY. Raster y counts vp->yStep units a
// line: 1 << 16, or fewer in the tallest rasters.
Fix1616 lastStepPart(const ViewPort* vp, Fix1616 curY, Fix1616 yBottom) {
  return mulFix1616(wrapSub(wrapAdd(vp->yStep, curY), yBottom), vp->yUnit) * (kOne1616 / vp->yStep);
}
}  // namespace

void yInterp(Band* active, Skeleton* s) {
  const ViewPort* vp = s->viewPort;
  const Fix1616 curY = s->curY;
  ActiveEdge* edges = active->edges;
  const int32_t n = active->count;
  int32_t w = 0;
  constexpr int32_t kAhead = 8;  // the PENs of ended edges this far ahead are fetched for their freeing
  for (int32_t i = 0; i < n; ++i) {
    if (i + kAhead < n && (edges[i + kAhead].flags & ET_ENDED)) __builtin_prefetch(edges[i + kAhead].pen);
    ActiveEdge e = edges[i];
    if (e.flags & ET_ENDED) {
      if (e.pen != nullptr) freePEN(active->pools, e.pen);
      continue;
    }
    e.flags = static_cast<uint16_t>(e.flags & ~ET_LINE_BITS);
    if (curY < e.yBottom) {
      // A last, partial step from the line above down to the end point.
      e.flags |= ET_ENDED;
      const Fix1616 t = lastStepPart(vp, curY, e.yBottom);
      e.x = wrapAdd(e.x, mulFix1616(e.xStep, t));
    } else {
      e.x = wrapAdd(e.x, e.xStep);
    }
    // Back past every edge of greater x: an insertion sort, stable.
    int32_t at = w;
    while (at > 0 && edges[at - 1].x > e.x) {
      edges[at] = edges[at - 1];
      --at;
    }
    edges[at] = e;
    ++w;
  }
  active->count = w;
}

namespace {
// An edge at the line below which a band starts: x on that line and the
// two above (as far as the edge was active there), and its place in the
// order of entering.
struct StartKey {
  Fix1616 x[3];
  int32_t entry;
  int32_t pushed;
};

Fix1616 xAt(const ActiveEdge& e, int32_t line) {
  const auto n = static_cast<uint32_t>(e.penLine - line);
  return static_cast<int32_t>(static_cast<uint32_t>(e.x) + n * static_cast<uint32_t>(e.xStep));
}
}  // namespace

// Line by line, the band is sorted stably by x, and an entering edge goes
// before the active edges of its x, after the edges entering with it that
// were pushed after it: so the order of two edges on a line is that of
// their x there, on equal x that on the line above, as far as both were
// active, and then the one pushed later goes first (entering lines are
// taken top first, so this is also the one that entered lower). Steps being exact additions, two
// edges equal on two lines where both step in full are equal on every line
// both were active; only the line itself may hold a partial step.
void startBand(Skeleton* s, Band* entered, int32_t line) {
  Band* active = s->activeBand;
  const ViewPort* vp = s->viewPort;
  const Fix1616 curY = s->curY;
  const Fix1616 curYAbove = wrapAdd(curY, vp->yStep);
  const int32_t n = entered->count;
  std::vector<StartKey> keys;
  keys.reserve(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    ActiveEdge& e = entered->edges[i];
    StartKey key{{e.x, e.x, e.x}, e.penLine, i};
    if (e.penLine > line) {
      if (curYAbove < e.yBottom) {  // ended on the line above or before: removed
        if (e.pen != nullptr) freePEN(active->pools, e.pen);
        continue;
      }
      e.flags = static_cast<uint16_t>(e.flags & ~ET_LINE_BITS);
      const Fix1616 above = xAt(e, line + 1);
      key.x[1] = above;
      key.x[2] = e.penLine > line + 1 ? xAt(e, line + 2) : above;
      if (curY < e.yBottom) {
        // A last, partial step from the line above down to the end point.
        e.flags |= ET_ENDED;
        const Fix1616 t = lastStepPart(vp, curY, e.yBottom);
        e.x = wrapAdd(above, mulFix1616(e.xStep, t));
      } else {
        e.x = xAt(e, line);
      }
      key.x[0] = e.x;
    }
    keys.push_back(key);
  }
  std::sort(keys.begin(), keys.end(), [line](const StartKey& a, const StartKey& b) {
    if (a.x[0] != b.x[0]) return a.x[0] < b.x[0];
    const int32_t both = a.entry < b.entry ? a.entry : b.entry;  // the lowest line both entered by
    if (both > line && a.x[1] != b.x[1]) return a.x[1] < b.x[1];
    if (both > line + 1 && a.x[2] != b.x[2]) return a.x[2] < b.x[2];
    return a.pushed > b.pushed;  // entered below it, or after it on its line
  });
  const auto kept = static_cast<int32_t>(keys.size());
  reserveEdges(&active->edges, &active->cap, kept, 0);
  for (int32_t i = 0; i < kept; ++i) active->edges[i] = entered->edges[keys[static_cast<size_t>(i)].pushed];
  active->count = kept;
  emptyBand(entered);
}

Fix1616 edgeValue(const ActiveEdge& edge, int k, int32_t line) {
  if (k == 0) return edge.x;
  const Fix1616 cur = penCur(edge.pen)[k];
  if (k == 1) return cur;
  const auto m = static_cast<uint32_t>(edge.penLine - line);
  return static_cast<int32_t>(static_cast<uint32_t>(cur) + m * static_cast<uint32_t>(penStep(edge.pen)[k]));
}

void syncPEN(ActiveEdge* edge, int32_t line) {
  PEN* pen = edge->pen;
  const auto m = static_cast<uint32_t>(edge->penLine - line);
  if (m == 0) return;
  Fix1616* cur = penCur(pen);
  const Fix1616* step = penStep(pen);
  cur[0] = edge->x;
  for (int k = 2; k < pen->numVars; ++k)
    cur[k] = static_cast<int32_t>(static_cast<uint32_t>(cur[k]) + m * static_cast<uint32_t>(step[k]));
  edge->penLine = line;
}
