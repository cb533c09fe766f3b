#pragma once
#include <cstdint>

#include "runtime/object.h"
#include "scene/fix_point.h"

struct Frame;

// A pending action on one scan line: an edge entry to expand, or a built
// edge to make active (YSEMgr pool item).
struct YSElement {
  YSElement* next;
  void (*method)(Frame* frame, void* data);
  void* data;
  int16_t subLine;
};

struct YBucket {
  YSElement* head;
  int32_t count;
};

// One bucket per scan line, or per power-of-two group of lines for tall
// rasters; buckets are last-in, first-out.
struct YSortList : Object {
  Fix1616 yStep;
  int16_t nBuckets;
  int16_t linesPerBucket;
  int16_t shift;
  YBucket* currBucket;  // selected by the last getYSortBucket
  int16_t currSub;
  YBucket* buckets;     // nBuckets records, in the same block
  int32_t yOrigin;      // the row that y 0 stands for (the ViewPort's)
};

// Rasters up to this many lines get a bucket per line.
inline constexpr int32_t kMaxYBuckets = 2051;

YSortList* newYSortList(int32_t height);
void freeYSortList(Object* list);
void initYSortList(YSortList* list, Fix1616 yStep);
void getYSortBucket(YSortList* list, int32_t line, int16_t* subLine, YBucket** bucket);
// Files the element under the highest scan line strictly below yTop: 0, or
// 1 (nothing filed) when that line has no bucket.
int AddToYList(YSortList* list, YSElement* element, Fix1616 yTop);
void pushOnYSL(YSortList* list, YSElement* element);
void pushYSortElement(YBucket* bucket, int16_t subLine, YSElement* element);
YSElement* popYSortElement(YBucket* bucket);
// Runs the elements filed for the skeleton's line, then merges the edges
// that entered into the active band.
void processYBucket(Frame* frame);
// Runs the elements filed for the skeleton's line only: the edges that
// enter are pushed onto the entering band after those already there.
void enterYBucket(Frame* frame);
