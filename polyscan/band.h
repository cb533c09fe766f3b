#pragma once
#include <cstdint>

#include "runtime/object.h"
#include "scene/fix_point.h"

struct PEN;
struct RenderPools;
struct Skeleton;

// Edge flags.
inline constexpr uint16_t ET_ENDED = 0x0004;     // lower end above the current line: removed next line
inline constexpr uint16_t ET_USED = 0x0010;      // right partner of a span on this line
inline constexpr uint16_t ET_UPWARD = 0x0100;    // runs from its lower to its upper end in polygon order
inline constexpr uint16_t ET_OPAQUE = 0x2000;    // shader colour alpha is 255
inline constexpr uint16_t ET_MARKED = 0x8000;    // from a marked polygon list
inline constexpr uint16_t ET_LINE_BITS = 0x00ff; // cleared at every line

// One active edge, held by value in its band's array: what the per-line
// loops read (x and its step, the end, polygon and flags) inline, the
// shading values in its PEN. The PEN's current values stand on line
// `penLine`; the steps being exact 32-bit additions, they are brought to
// any later line at once (syncPEN) when a span needs them.
struct ActiveEdge {
  Fix1616 x;
  Fix1616 xStep;    // the PEN's slot 0 step
  Fix1616 yBottom;  // the PEN's yBottom
  int32_t id;
  uint16_t flags;
  int32_t penLine;  // the line the PEN's current values are on
  PEN* pen;         // owned: freed with the edge
};

// One polygon's left edges that wait for a partner on the current line,
// all running the same way (the pairing's table, keyed by polygon id):
// indices into the band, chained through the band's `pend`.
struct PairSlot {
  int32_t id;
  uint32_t stamp;  // the line the slot belongs to; other values mean empty
  int32_t first;
  int32_t last;
  uint16_t way;  // the queue's ET_UPWARD bit
};

// Edges sorted by ascending x (the active band), or in the order they
// were pushed until sortBand (the entering band).
struct Band : Object {
  RenderPools* pools;  // where the PENs go back to
  ActiveEdge* edges;
  int32_t count;
  int32_t cap;
  ActiveEdge* spare;  // mergeBands builds the merged array here, then swaps
  int32_t spareCap;
  // The pairing's work arrays, room for pairCap / 2 edges each.
  PairSlot* pairs;  // a power of two, at least twice count
  uint32_t pairCap;
  uint32_t pairStamp;
  int32_t* lefts;     // the line's left edges in order
  int32_t* partners;  // per edge: the right partner of a left edge, or -1
  int32_t* pend;      // per edge: the next left edge of its polygon still waiting, or -1
  uint64_t* sortKeys;  // sortBand: x and push position of every edge
  uint32_t sortCap;
};

Band* newBand(RenderPools* pools);
// Frees every remaining edge's PEN, then the band.
void freeBand(Object* band);
// Forgets the edges without freeing their PENs: the caller owns them.
void emptyBand(Band* band);
// Before the first edge whose x is greater or equal.
void addToBand(Band* band, const ActiveEdge& edge);
// After the edges pushed before, unsorted: sortBand orders the band
// afterwards.
void pushToBand(Band* band, const ActiveEdge& edge);
// Sorts by ascending x, stably in reverse push order: edges pushed one by
// one end up as addToBand would have placed them (the later first among
// equal x).
void sortBand(Band* band);
// Merges the sorted entering band into the active one; an entering edge
// goes before an active edge of equal x. The entering band ends up empty.
void mergeBands(Band* active, Band* entering);
// Removes ended edges, steps the others to the current line, and restores
// the order, stably.
void yInterp(Band* active, Skeleton* skeleton);
// The active band after the bucket pass of `line`, computed rather than
// stepped there: `entered` holds, in the order they were pushed, every edge
// that entered on that line or above it, each still on its entry line
// (penLine) with its x there, and the skeleton is on `line`. Edges removed
// above the line are freed; the others get their x and flags on the line
// and the order the line-by-line stable insertion gives them, and go into
// the active band, which is empty before. `entered` ends up empty.
void startBand(Skeleton* skeleton, Band* entered, int32_t line);
// Brings the edge's PEN to the line (at or below penLine): its current
// values become those the line-by-line steps give there.
void syncPEN(ActiveEdge* edge, int32_t line);
// The value of slot k that syncPEN would give the edge on the line.
Fix1616 edgeValue(const ActiveEdge& edge, int k, int32_t line);
