#pragma once
#include <cstdint>

#include "runtime/object.h"
#include "scene/fix_point.h"

struct OutputDesc;
struct RenderPools;
struct Shader;
struct Skeleton;
struct Span;

// Edge flags.
inline constexpr uint16_t ET_ENDED = 0x0004;     // lower end above the current line: removed next line
inline constexpr uint16_t ET_USED = 0x0010;      // right partner of a span on this line
inline constexpr uint16_t ET_UPWARD = 0x0100;    // runs from its lower to its upper end in polygon order
inline constexpr uint16_t ET_OPAQUE = 0x2000;    // shader colour alpha is 255
inline constexpr uint16_t ET_MARKED = 0x8000;    // from a marked polygon list
inline constexpr uint16_t ET_LINE_BITS = 0x00ff; // cleared at every line

// A node of the sorted active list (ETMgr pool item); the list is generic
// over the three methods, which work on data.
struct ETItem {
  ETItem* next;  // ascending x
  ETItem* prev;
  int32_t id;
  Shader* shader;  // no reference of its own
  uint16_t flags;
  Fix1616 x;
  void (*bump)(Skeleton* skeleton, void* data, uint16_t* flags, Fix1616* x);
  void (*free)(RenderPools* pools, void* data);
  void (*span)(Skeleton* skeleton, OutputDesc* od, Span* span, void* left, void* right);
  void* data;
  ETItem* partner;   // recons: the right partner of a left edge on this line
  ETItem* pendNext;  // recons: the next left edge of the polygon still waiting
};

// One polygon's left edges that wait for a partner on the current line,
// all running the same way (recons' table, keyed by polygon id).
struct PairSlot {
  int32_t id;
  uint32_t stamp;  // the line the slot belongs to; other values mean empty
  ETItem* first;
  ETItem* last;
};

struct Band : Object {
  RenderPools* pools;  // where its items come from and go back to
  ETItem* head;
  int32_t count;
  PairSlot* pairs;  // recons' table: a power of two, at least twice count
  uint32_t pairCap;
  uint32_t pairStamp;
  ETItem** lefts;   // recons: the line's left edges in order, room for pairCap / 2
  uint64_t* sortKeys;  // sortBand: x and list position of every item
  ETItem** sortItems;  // sortBand: the items by list position
  uint32_t sortCap;
};

Band* newBand(RenderPools* pools);
// Frees every remaining item, then the band.
void freeBand(Object* band);
// Forgets the items without freeing them: the caller moved them elsewhere.
void emptyBand(Band* band);
// Before the first item whose x is greater or equal.
void addToBand(Band* band, ETItem* item);
// In front of every item, unsorted: sortBand orders the band afterwards.
void pushToBand(Band* band, ETItem* item);
// Sorts by ascending x, stably: items pushed one by one with pushToBand end
// up as addToBand would have placed them (the later first among equal x).
void sortBand(Band* band);
// Merges the sorted entering list into the active one; an entering item
// goes before an active item of equal x. The entering band ends up empty.
void mergeBands(Band* active, Band* entering);
ETItem* removeFromBand(Band* band, ETItem* item);
// Removes ended edges, steps the others to the current line, and restores
// the order, stably.
void yInterp(Band* active, Skeleton* skeleton);
