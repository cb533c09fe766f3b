/*
 * Collects edge entries in one growing array, orders them by scan line and feeds each line's
 * entries to the edge setup. Filing clears the sorted flag and every lookup sorts on demand, so
 * filing and reading may alternate. For each line, processYBucket empties the entering band, runs
 * the entries into it, sorts it and merges it into the active band.
 */
#include "polyscan/y_sort_list.h"

#include <cstring>
#include <new>

#include "polyscan/band.h"
#include "polyscan/frame.h"
#include "polyscan/pen.h"
#include "polyscan/poly_intake.h"
#include "polyscan/skeleton.h"
#include "runtime/memory.h"

YSortList* newYSortList(int32_t height) {
  int32_t n = height < 1 ? 1 : height;
  int16_t linesPerBucket = 1;
  int16_t shift = 0;
  // Halving rounds up, so that nBuckets << shift never falls below the height. Height 5000 goes to
  // 2500, then 1250 buckets of 4 lines with shift 2.
  while (n > kMaxYBuckets) {
    if (n & 1) ++n;
    n /= 2;
    linesPerBucket = static_cast<int16_t>(linesPerBucket * 2);
    ++shift;
  }
  Object* raw = newObject(static_cast<uint32_t>(sizeof(YSortList)));
  // Leaves entries and lineStart null, which the first append, the first sort and freeYSortList
  // test for.
  auto* list = new (raw) YSortList{};
  list->freeMth = freeYSortList;
  list->nBuckets = static_cast<int16_t>(n);
  list->linesPerBucket = linesPerBucket;
  list->shift = shift;
  list->topLine = (height < 1 ? 1 : height) - 1;
  return list;
}

void freeYSortList(Object* object) {
  auto* list = static_cast<YSortList*>(object);
  if (list->entries != nullptr) freeBytes(list->entries);
  if (list->lineStart != nullptr) freeBytes(list->lineStart);
  freeBytes(list);
}

// The entry array, its capacity and lineStart stay allocated for the next filling.
void initYSortList(YSortList* list, Fix1616 yStep) {
  list->yStep = yStep;
  list->count = 0;
  list->sorted = false;
}

// The entry must not lie in the list's own array, which growing frees before the entry is stored.
// Its line is not checked here, yet the sort uses it as an index, so it must be in [0, nBuckets <<
// shift).
void appendToYList(YSortList* list, const EdgeEntry& entry) {
  if (list->count == list->cap) {
    const uint32_t cap = list->cap < 256 ? 256 : list->cap * 2;
    auto* grown = static_cast<EdgeEntry*>(getBytes(cap * static_cast<uint32_t>(sizeof(EdgeEntry))));
    if (list->entries != nullptr) {
      std::memcpy(grown, list->entries, list->count * sizeof(EdgeEntry));
      freeBytes(list->entries);
    }
    list->entries = grown;
    list->cap = cap;
  }
  list->entries[list->count++] = entry;
  list->sorted = false;
}

int AddToYList(YSortList* list, const EdgeEntry& entry, Fix1616 yTop) {
  // An edge whose top lies exactly on line L starts on L - 1.
  // yStep, one line, is a power of two: 1 << 16 but in the tallest rasters.
  const int bits = list->yStep > 0 ? __builtin_ctz(static_cast<uint32_t>(list->yStep)) : 16;
  const int32_t line = (static_cast<int32_t>(static_cast<int64_t>(yTop) - 1) >> bits) + list->yOrigin;
  const int32_t lines = int32_t{list->nBuckets} << list->shift;
  if (line < 0 || line >= lines) return 1;  // the intake files only edges inside the raster
  EdgeEntry e = entry;
  e.line = line;
  appendToYList(list, e);
  return 0;
}

void sortYSortList(YSortList* list) {
  if (list->sorted) return;
  const int32_t lines = int32_t{list->nBuckets} << list->shift;
  // The extra slot gives the last line an end, since a line's range is read from two neighbouring
  // slots.
  const auto slots = static_cast<uint32_t>(lines) + 1;
  if (list->lineStart == nullptr)
    list->lineStart = static_cast<uint32_t*>(getBytes(slots * static_cast<uint32_t>(sizeof(uint32_t))));
  uint32_t* start = list->lineStart;
  for (uint32_t i = 0; i < slots; ++i) start[i] = 0;
  const uint32_t n = list->count;
  bool inOrder = true;
  for (uint32_t i = 0; i < n; ++i) {
    // Counting one slot up makes the running sum give each line's first index: three lines with
    // entries on 2, 0, 2 give starts 0, 1, 1, 3.
    ++start[list->entries[i].line + 1];
    if (i > 0 && list->entries[i].line < list->entries[i - 1].line) inOrder = false;
  }
  for (uint32_t i = 1; i < slots; ++i) start[i] += start[i - 1];
  if (!inOrder && n > 0) {
    // Sized by cap, not count, so that cap still holds for later appends.
    auto* sorted = static_cast<EdgeEntry*>(getBytes(list->cap * static_cast<uint32_t>(sizeof(EdgeEntry))));
    uint32_t* at = static_cast<uint32_t*>(getBytes(slots * static_cast<uint32_t>(sizeof(uint32_t))));
    // The scatter advances its write positions, so it works on a copy and lineStart keeps the
    // starts.
    std::memcpy(at, start, slots * sizeof(uint32_t));
    for (uint32_t i = 0; i < n; ++i) sorted[at[list->entries[i].line]++] = list->entries[i];
    freeBytes(at);
    freeBytes(list->entries);
    list->entries = sorted;
  }
  list->sorted = true;
}

uint32_t lineCount(YSortList* list, int32_t line) {
  sortYSortList(list);
  return list->lineStart[line + 1] - list->lineStart[line];
}

void lineEntries(YSortList* list, int32_t line, uint32_t* from, uint32_t* count, bool* reversed) {
  sortYSortList(list);
  *from = list->lineStart[line];
  *count = list->lineStart[line + 1] - *from;
  // The lines of its group the scan took before this one.
  int32_t groupTop = ((line >> list->shift) + 1) * list->linesPerBucket - 1;
  if (groupTop > list->topLine) groupTop = list->topLine;
  *reversed = ((groupTop - line) & 1) == 0;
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
  uint32_t from, n;
  bool reversed;
  YSortList* list = s->ySortList;
  lineEntries(list, s->lineCnt, &from, &n, &reversed);
  constexpr uint32_t kAhead = 4;  // vertex rows fetched this many entries ahead
  for (uint32_t i = 0; i < n; ++i) {
    const EdgeEntry* at = list->entries + from;
    // The prefetch follows the same direction as the run: with 6 entries reversed, step 0 runs
    // entry 5 and fetches entry 1.
    if (i + kAhead < n) fetchEdgeEntry(&at[reversed ? n - 1 - (i + kAhead) : i + kAhead]);
    peysm2PE(f, &at[reversed ? n - 1 - i : i]);
  }
}
