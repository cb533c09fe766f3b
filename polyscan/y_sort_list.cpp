#include "polyscan/y_sort_list.h"

#include <cstddef>
#include <new>

#include "polyscan/band.h"
#include "polyscan/frame.h"
#include "polyscan/skeleton.h"
#include "runtime/memory.h"

namespace {
constexpr size_t kBucketsAt = (sizeof(YSortList) + alignof(YBucket) - 1) / alignof(YBucket) * alignof(YBucket);
}

YSortList* newYSortList(int32_t height) {
  int32_t n = height < 1 ? 1 : height;
  int16_t linesPerBucket = 1;
  int16_t shift = 0;
  while (n > kMaxYBuckets) {
    if (n & 1) ++n;
    n /= 2;
    linesPerBucket = static_cast<int16_t>(linesPerBucket * 2);
    ++shift;
  }
  Object* raw = newObject(static_cast<uint32_t>(kBucketsAt + n * sizeof(YBucket)));
  auto* list = new (raw) YSortList{};
  list->freeMth = freeYSortList;
  list->nBuckets = static_cast<int16_t>(n);
  list->linesPerBucket = linesPerBucket;
  list->shift = shift;
  list->buckets = reinterpret_cast<YBucket*>(reinterpret_cast<char*>(list) + kBucketsAt);
  for (int32_t i = 0; i < n; ++i) list->buckets[i] = YBucket{nullptr, 0};
  return list;
}

void freeYSortList(Object* list) { freeBytes(list); }

void initYSortList(YSortList* list, Fix1616 yStep) {
  list->yStep = yStep;
  for (int32_t i = 0; i < list->nBuckets; ++i) list->buckets[i] = YBucket{nullptr, 0};
  list->currBucket = list->buckets;
  list->currSub = 0;
}

void getYSortBucket(YSortList* list, int32_t line, int16_t* subLine, YBucket** bucket) {
  list->currBucket = &list->buckets[line >> list->shift];
  list->currSub = static_cast<int16_t>(line & (list->linesPerBucket - 1));
  *subLine = list->currSub;
  *bucket = list->currBucket;
}

int AddToYList(YSortList* list, YSElement* element, Fix1616 yTop) {
  // An edge whose top lies exactly on line L starts on L - 1.
  const int32_t line = (static_cast<int32_t>(static_cast<int64_t>(yTop) - 1) >> 16) + list->yOrigin;
  const int32_t lines = int32_t{list->nBuckets} << list->shift;
  if (line < 0 || line >= lines) return 1;  // the intake files only edges inside the raster
  int16_t sub;
  YBucket* bucket;
  getYSortBucket(list, line, &sub, &bucket);
  pushYSortElement(bucket, sub, element);
  return 0;
}

void pushOnYSL(YSortList* list, YSElement* element) { pushYSortElement(list->currBucket, list->currSub, element); }

void pushYSortElement(YBucket* bucket, int16_t subLine, YSElement* element) {
  element->next = bucket->head;
  element->subLine = subLine;
  bucket->head = element;
  ++bucket->count;
}

YSElement* popYSortElement(YBucket* bucket) {
  YSElement* e = bucket->head;
  if (e == nullptr) return nullptr;
  bucket->head = e->next;
  --bucket->count;
  return e;
}

void processYBucket(Frame* f) {
  Skeleton* s = f->skeleton;
  emptyBand(s->enterBand);
  enterYBucket(f);
  sortBand(s->enterBand);
  mergeBands(s->activeBand, s->enterBand);
}

void enterYBucket(Frame* f) {
  Skeleton* s = f->skeleton;
  YSortList* list = s->ySortList;
  int16_t sub;
  YBucket* bucket;
  getYSortBucket(list, s->lineCnt, &sub, &bucket);
  YBucket later{nullptr, 0};
  while (YSElement* e = popYSortElement(bucket)) {
    if (e->subLine == sub) {
      e->method(f, e->data);
      giveItem(f->pools.YSEMgr, e);
    } else {
      pushYSortElement(&later, e->subLine, e);
    }
  }
  *bucket = later;
}
