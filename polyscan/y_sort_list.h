#pragma once
#include <cstdint>

#include "runtime/object.h"
#include "scene/fix_point.h"

struct EdgeEntry;
struct Frame;

// The edge entries of a frame, one record each in one array, filed under
// the scan line on which each becomes active. Filing appends; before the
// scan, a counting sort orders them by line, stably, so that each line's
// entries lie together in the order they were filed.
//
// The lines keep the grouping of a list of last-in, first-out buckets, one
// per line, or per power-of-two group of lines for tall rasters: a line's
// entries are taken in reverse filing order, and on the lines of a group
// below its first the order turns at every line (filing order, reversed,
// filing order...), as a bucket whose other lines' entries go back into it
// reversed at every pass would hand them on.
struct YSortList : Object {
  Fix1616 yStep;
  int16_t nBuckets;
  int16_t linesPerBucket;
  int16_t shift;
  int32_t yOrigin;     // the row that y 0 stands for (the ViewPort's)
  int32_t topLine;     // the first line the scan takes (the raster's height - 1)
  EdgeEntry* entries;  // in filing order, or by line once sorted
  uint32_t count;
  uint32_t cap;
  uint32_t* lineStart;  // once sorted: line L's entries are [lineStart[L], lineStart[L + 1])
  bool sorted;
};

// Rasters up to this many lines get a bucket per line.
inline constexpr int32_t kMaxYBuckets = 2051;

YSortList* newYSortList(int32_t height);
void freeYSortList(Object* list);
// Empties the list (the entries' references are the caller's).
void initYSortList(YSortList* list, Fix1616 yStep);
// Files the entry under the highest scan line strictly below yTop: 0, or
// 1 (nothing filed) when that line has no bucket.
int AddToYList(YSortList* list, const EdgeEntry& entry, Fix1616 yTop);
// Appends an entry of a known line (entry.line), in order.
void appendToYList(YSortList* list, const EdgeEntry& entry);
// Sorts the entries by line (once; again after more were filed).
void sortYSortList(YSortList* list);
// The entries of a line: entries[*from .. *from + *count), taken last
// first when *reversed. Sorts the list first if need be.
void lineEntries(YSortList* list, int32_t line, uint32_t* from, uint32_t* count, bool* reversed);
// Entries filed for a line.
uint32_t lineCount(YSortList* list, int32_t line);
// Runs the entries filed for the skeleton's line, then merges the edges
// that entered into the active band.
void processYBucket(Frame* frame);
// Runs the entries filed for the skeleton's line only: the edges that
// enter are pushed onto the entering band after those already there.
void enterYBucket(Frame* frame);
