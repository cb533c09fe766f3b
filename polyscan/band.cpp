/*
 * Keeps edges in a doubly linked list ordered by x and returns removed ones to the band's pools.
 * New edges are either inserted in place by addToBand, or pushed unsorted, ordered by sortBand and
 * then joined to the active list by mergeBands. yInterp moves the active list on by one line and
 * repairs its order as it goes. The head pointer and the count change together in the public
 * functions, while linkAfter and unlink touch links only.
 */
#include "polyscan/band.h"

#include <algorithm>

#include "polyscan/render_pools.h"
#include "runtime/memory.h"

Band* newBand(RenderPools* pools) {
  Band* band = newObjectOf<Band>(freeBand);
  band->pools = pools;
  return band;
}

void freeBand(Object* object) {
  auto* band = static_cast<Band*>(object);
  // Items go back to band->pools here, so the pools must outlive the band.
  for (ETItem* item = band->head; item != nullptr;) item = removeFromBand(band, item);
  if (band->pairs != nullptr) freeBytes(band->pairs);
  if (band->lefts != nullptr) freeBytes(band->lefts);
  if (band->sortKeys != nullptr) freeBytes(band->sortKeys);
  if (band->sortItems != nullptr) freeBytes(band->sortItems);
  freeBytes(band);
}

void emptyBand(Band* band) {
  band->head = nullptr;
  band->count = 0;
}

namespace {
void linkAfter(Band* band, ETItem* after, ETItem* item) {
  item->prev = after;
  item->next = after != nullptr ? after->next : band->head;
  if (item->next != nullptr) item->next->prev = item;
  if (after != nullptr) {
    after->next = item;
  } else {
    band->head = item;
  }
}

void unlink(Band* band, ETItem* item) {
  if (item->prev != nullptr) {
    item->prev->next = item->next;
  } else {
    band->head = item->next;
  }
  if (item->next != nullptr) item->next->prev = item->prev;
  item->next = item->prev = nullptr;
}
}  // namespace

void addToBand(Band* band, ETItem* item) {
  ETItem* after = nullptr;
  for (ETItem* t = band->head; t != nullptr && t->x < item->x; t = t->next) after = t;
  linkAfter(band, after, item);
  ++band->count;
}

void pushToBand(Band* band, ETItem* item) {
  linkAfter(band, nullptr, item);
  ++band->count;
}

void sortBand(Band* band) {
  ETItem* list = band->head;
  if (list == nullptr || list->next == nullptr) return;
  const auto n = static_cast<uint32_t>(band->count);
  // The old contents are not copied on growth, since both arrays are filled afresh below. The
  // capacity doubles from 64: 100 items give 128.
  if (n > band->sortCap) {  // grows with the largest line only
    uint32_t cap = band->sortCap < 64 ? 64 : band->sortCap;
    while (cap < n) cap *= 2;
    if (band->sortKeys != nullptr) freeBytes(band->sortKeys);
    if (band->sortItems != nullptr) freeBytes(band->sortItems);
    band->sortKeys = static_cast<uint64_t*>(getBytes(cap * static_cast<uint32_t>(sizeof(uint64_t))));
    band->sortItems = static_cast<ETItem**>(getBytes(cap * static_cast<uint32_t>(sizeof(ETItem*))));
    band->sortCap = cap;
  }
  // Keys of x (its sign flipped, so that unsigned order is signed order) and
  // the list position: all distinct, so any sort of them is stable.
  uint32_t p = 0;
  for (ETItem* e = list; e != nullptr; e = e->next, ++p) {
    band->sortItems[p] = e;
    // With the sign flipped, x = -1 gives 0x7fffffff in the upper half and x = 0 gives 0x80000000,
    // so -1 sorts first. The lower half breaks ties by position.
    band->sortKeys[p] = (uint64_t{static_cast<uint32_t>(e->x) ^ 0x80000000u} << 32) | p;
  }
  std::sort(band->sortKeys, band->sortKeys + p);
  ETItem* prev = nullptr;
  for (uint32_t i = 0; i < p; ++i) {
    // The cast keeps the low 32 bits of the key, which are the item's former list position.
    ETItem* e = band->sortItems[static_cast<uint32_t>(band->sortKeys[i])];
    e->prev = prev;
    if (prev != nullptr) {
      prev->next = e;
    } else {
      band->head = e;
    }
    prev = e;
  }
  prev->next = nullptr;
}

// Both lists must already be sorted, because the cursor in the active list only moves forward.
// Entering 5 into 3, 5 stops at the active 5 and links after 3; a second entering 5 follows the
// first, so entering items keep their own order.
void mergeBands(Band* active, Band* entering) {
  ETItem* e = entering->head;
  ETItem* after = nullptr;  // last active item placed before e
  ETItem* a = active->head;
  while (e != nullptr) {
    ETItem* nextE = e->next;
    while (a != nullptr && a->x < e->x) {
      after = a;
      a = a->next;
    }
    linkAfter(active, after, e);
    after = e;
    e = nextE;
  }
  active->count += entering->count;
  emptyBand(entering);
}

ETItem* removeFromBand(Band* band, ETItem* item) {
  // Read before unlink clears the item's links; callers continue their walk from it.
  ETItem* next = item->next;
  unlink(band, item);
  --band->count;
  if (item->data != nullptr) item->free(band->pools, item->data);
  giveItem(band->pools->ETMgr, item);
  return next;
}

void yInterp(Band* active, Skeleton* s) {
  ETItem* item = active->head;
  while (item != nullptr) {
    // Tested before the line bits are cleared, as ET_ENDED is one of them. An edge therefore stays
    // listed through the line on which it was flagged and leaves at the next step.
    if (item->flags & ET_ENDED) {
      item = removeFromBand(active, item);
      continue;
    }
    item->flags = static_cast<uint16_t>(item->flags & ~ET_LINE_BITS);
    item->bump(s, item->data, &item->flags, &item->x);
    // Taken before the item may move, since relinking changes item->next. Everything in front is
    // already stepped and sorted, so moving backwards is enough: after 10, 20, an item stepped to
    // 5 becomes the head. Equal x stops the move, which keeps the order stable.
    ETItem* next = item->next;
    if (item->prev != nullptr && item->prev->x > item->x) {
      ETItem* after = item->prev;
      unlink(active, item);
      while (after != nullptr && after->x > item->x) after = after->prev;
      linkAfter(active, after, item);
    }
    item = next;
  }
}
