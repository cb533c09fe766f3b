#include "polyscan/band.h"

#include "polyscan/render_pools.h"
#include "runtime/memory.h"

Band* newBand() { return newObjectOf<Band>(freeBand); }

void freeBand(Object* object) {
  auto* band = static_cast<Band*>(object);
  for (ETItem* item = band->head; item != nullptr;) item = removeFromBand(band, item);
  if (band->pairs != nullptr) freeBytes(band->pairs);
  if (band->lefts != nullptr) freeBytes(band->lefts);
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
  // Bottom-up merge sort of the next links: runs of width 1, 2, 4, ...;
  // ties are taken from the left run, which keeps it stable.
  ETItem* list = band->head;
  if (list == nullptr || list->next == nullptr) return;
  for (int32_t width = 1;; width *= 2) {
    ETItem* p = list;
    ETItem* tail = nullptr;
    list = nullptr;
    int merges = 0;
    while (p != nullptr) {
      ++merges;
      ETItem* q = p;
      int32_t pSize = 0;
      for (; pSize < width && q != nullptr; ++pSize) q = q->next;
      int32_t qSize = width;
      while (pSize > 0 || (qSize > 0 && q != nullptr)) {
        ETItem* e;
        if (pSize == 0) {
          e = q;
          q = q->next;
          --qSize;
        } else if (qSize == 0 || q == nullptr || p->x <= q->x) {
          e = p;
          p = p->next;
          --pSize;
        } else {
          e = q;
          q = q->next;
          --qSize;
        }
        if (tail != nullptr) {
          tail->next = e;
        } else {
          list = e;
        }
        tail = e;
      }
      p = q;
    }
    tail->next = nullptr;
    if (merges <= 1) break;
  }
  band->head = list;
  ETItem* prev = nullptr;
  for (ETItem* e = list; e != nullptr; e = e->next) {
    e->prev = prev;
    prev = e;
  }
}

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
  ETItem* next = item->next;
  unlink(band, item);
  --band->count;
  if (item->data != nullptr) item->free(item->data);
  giveItem(renderPools().ETMgr, item);
  return next;
}

void yInterp(Band* active, Skeleton* s) {
  ETItem* item = active->head;
  while (item != nullptr) {
    if (item->flags & ET_ENDED) {
      item = removeFromBand(active, item);
      continue;
    }
    item->flags = static_cast<uint16_t>(item->flags & ~ET_LINE_BITS);
    item->bump(s, item->data, &item->flags, &item->x);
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
