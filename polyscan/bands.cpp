#include "polyscan/bands.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <vector>

#include "display/filter_kinds.h"
#include "polyscan/band.h"
#include "polyscan/clip_info.h"
#include "polyscan/frame.h"
#include "polyscan/output_desc.h"
#include "polyscan/output_setup.h"
#include "polyscan/pen.h"
#include "polyscan/poly_intake.h"
#include "polyscan/skeleton.h"
#include "polyscan/view_port.h"
#include "polyscan/y_sort_list.h"
#include "scene/rt_light_list.h"
#include "shading/shader_copies.h"

// A band's runs, in the order its run builder sent them.
struct BandRun {
  uint8_t pixel[4];
  int32_t sink, x, row, count;
};
struct BandOutput {
  std::vector<BandRun> runs;
};

namespace {
// A band takes its items in larger chunks: fewer allocations on threads at once.
constexpr int32_t kBandPoolChunk = 512;
// Bands per thread, so that a band of little work leaves its thread free for
// the next; and the weight of an active edge against a pixel of a row.
constexpr int32_t kBandsPerThread = 3;
constexpr int64_t kEdgeWork = 64;

void keepRun(Frame* f, const uint8_t pixel[4], int32_t sink, int32_t x, int32_t row, int32_t count) {
  BandRun r;
  std::memcpy(r.pixel, pixel, 4);
  r.sink = sink;
  r.x = x;
  r.row = row;
  r.count = count;
  f->bandOut->runs.push_back(r);
}

struct BandWork {
  Frame* frame = nullptr;
  int32_t top = 0, bottom = 0, reportTop = 0;  // its internal rows
  BandOutput out;
  int32_t shareRows = 0;           // its rows of the progress count
  std::atomic<int32_t> rowsDone{0};
  std::atomic<bool> done{false};
};

struct Signal {
  std::mutex lock;
  std::condition_variable changed;
};

Fix1616 vertexY(const VertList* vl, int v) {
  return reinterpret_cast<const Fix1616*>(vl->data)[static_cast<size_t>(v) * vl->numVars + 1];
}

// A filed edge entry of the frame that read the scene: its bucket, the line
// it enters on and the y of its lower end.
struct FiledEdge {
  int32_t bucket;
  int32_t line;
  Fix1616 yBottom;
  const YSElement* element;
  PolyListInfo* info;
  int16_t attrIndex;
};

// The entries of buckets [from, to), top bucket first, each bucket in its
// list order, into [out, end): as many as the buckets count.
void listBuckets(const YSortList* list, int32_t from, int32_t to, FiledEdge* out, const FiledEdge* end) {
  for (int32_t b = to - 1; b >= from; --b) {
    for (const YSElement* e = list->buckets[b].head; e != nullptr && out != end; e = e->next) {
      const auto* entry = static_cast<const EdgeEntry*>(e->data);
      const VertList* vl = entry->info->vertList;
      const Fix1616 ya = vertexY(vl, entry->vertA), yb = vertexY(vl, entry->vertB);
      *out++ = {b, (b << list->shift) + e->subLine, ya < yb ? ya : yb, e, entry->info, entry->attrIndex};
    }
  }
}

// Every filed entry, top bucket first (listed on the threads, in parts of
// about as many entries each); then, in that order, the attribute of each
// is built, so that the bands only read the lists, and the entries'
// references to their polygon list information pass to `keep`, one per
// list.
std::vector<FiledEdge> listFiledEdges(const YSortList* list, int32_t threads, std::vector<PolyListInfo*>* keep) {
  int64_t total = 0;
  for (int32_t b = 0; b < list->nBuckets; ++b) total += list->buckets[b].count;
  std::vector<FiledEdge> filed(static_cast<size_t>(total));
  {
    std::vector<std::thread> pool;
    int64_t at = 0;  // entries of the buckets above
    int32_t to = list->nBuckets;
    for (int32_t p = 0; p < threads && to > 0; ++p) {
      const int64_t goal = total * (p + 1) / threads;
      int64_t part = 0;
      int32_t from = to;
      while (from > 0 && (at + part < goal || part == 0)) part += list->buckets[--from].count;
      if (p == threads - 1)
        while (from > 0) part += list->buckets[--from].count;
      pool.emplace_back(listBuckets, list, from, to, filed.data() + at, filed.data() + at + part);
      at += part;
      to = from;
    }
    for (std::thread& t : pool) t.join();
  }

  std::unordered_set<const PolyListInfo*> kept;
  const PolyListInfo* lastInfo = nullptr;
  int16_t lastAttr = 0;
  for (const FiledEdge& fe : filed) {
    PolyListInfo* info = fe.info;
    if (info != lastInfo && kept.insert(info).second) {
      takeRef(info);
      keep->push_back(info);
    }
    releaseRef(info);  // kept alive by `keep`
    if (info->attrList != nullptr && (info != lastInfo || fe.attrIndex != lastAttr))
      getAttrByIndex(info->attrList, info->facetArray, fe.attrIndex);
    lastInfo = info;
    lastAttr = fe.attrIndex;
  }
  return filed;
}

// The filed entries the band's rows can meet, each copied into the band's
// pools in the same order, borrowing the polygon list information. An edge
// whose lower end lies above the band's top row never takes part in its
// rows, and where it stood in the active list changes the order of no two
// other edges (the entries of the rows it reports on stay, for their
// messages); entries below the band's rows are never reached.
void copyFiledEdges(const std::vector<FiledEdge>& filed, YSortList* to, RenderPools* pools, int32_t top,
                    int32_t bottom, int32_t reportTop) {
  const int64_t topY = int64_t{top} * kOne1616;
  const int32_t shift = to->shift;
  YSElement* tail = nullptr;
  int32_t tailBucket = -1;
  for (const FiledEdge& fe : filed) {
    // A bucket of several lines keeps its entries in filing order, lines
    // mixed: only a bucket wholly below the band ends the list.
    if (fe.line < bottom) {
      if (((fe.bucket + 1) << shift) <= bottom) break;
      continue;
    }
    if (fe.yBottom > topY && fe.line > reportTop) continue;
    auto* entry = takeItem<EdgeEntry>(pools->PEYSMMgr);
    *entry = *static_cast<const EdgeEntry*>(fe.element->data);
    auto* element = takeItem<YSElement>(pools->YSEMgr);
    *element = YSElement{nullptr, fe.element->method, entry, fe.element->subLine};
    YBucket& bucket = to->buckets[fe.bucket];
    if (fe.bucket != tailBucket) {
      tail = nullptr;
      tailBucket = fe.bucket;
    }
    if (tail == nullptr) {
      bucket.head = element;
    } else {
      tail->next = element;
    }
    tail = element;
    ++bucket.count;
  }
}

OutputDesc* bandOutputDesc(const OutputDesc* mo) {
  OutputDesc* od = newOutputDesc();
  takeRef(od);
  od->width = mo->width;
  od->height = mo->height;
  od->xMin = mo->xMin;
  od->yMin = mo->yMin;
  od->xMax = mo->xMax;
  od->yMax = mo->yMax;
  od->filterType = mo->filterType;
  od->kind = mo->kind;
  od->spanMth = mo->spanMth;
  od->visMth = mo->visMth;
  od->flushMth = mo->flushMth;
  od->drawMth = mo->drawMth;
  od->runMth = mo->runMth;
  for (int i = 0; i < 2; ++i)
    od->sinkMths[i] = mo->sinkMths[i] == static_cast<SinkFn>(NULL_RTN) ? static_cast<SinkFn>(NULL_RTN) : keepRun;
  allocRowSets(od);
  return od;
}

// (Pools of its own: reusing a thread's pools for its next band, their items
// in the order they came back, measured slower than fresh ones.)
Frame* newBandFrame(Frame* master, const std::vector<FiledEdge>& filed, SharedShading* shared, BandWork* work) {
  const int32_t top = work->top, bottom = work->bottom, reportTop = work->reportTop;
  auto* f = new Frame;
  f->od = bandOutputDesc(master->od);
  initRenderPools(&f->pools, kBandPoolChunk, kBandPoolChunk, false);
  f->pools.counted = false;
  Skeleton* s = newSkeleton(f->od, &f->pools);
  takeRef(s);
  f->skeleton = s;
  const Skeleton* ms = master->skeleton;
  s->eye = ms->eye;
  s->clipReplace = 0;
  s->clipInfo = ms->clipInfo;  // borrowed: let go before the skeleton is freed
  s->checkIntr = nullptr;      // the calling thread polls the keyboard
  copyFiledEdges(filed, s->ySortList, &f->pools, top, bottom, reportTop);
  initShadowStack(&f->shadow);
  f->shade.eye = master->shade.eye;
  f->shade.rotation = master->shade.rotation;
  initShaderCopies(&f->shade, shared);
  f->topRow = top;
  f->bottomRow = bottom;
  f->reportTop = reportTop;
  f->bandOut = &work->out;
  return f;
}

void freeBandFrame(Frame* f) {
  freeShadowStack(&f->shadow);
  f->skeleton->clipInfo = nullptr;
  releaseRef(f->skeleton);
  freeShadeFrame(&f->shade);
  freeRenderPools(&f->pools, false);
  freeRowSets(f->od);
  releaseRef(f->od);
  delete f;
}

// Every internal row from the top, edges stepped on each; the band's own
// rows also paired, swept, shaded and built.
void scanBand(Frame* master, const std::vector<FiledEdge>& filed, SharedShading* shared, BandWork* work,
              Signal* signal) {
  work->frame = newBandFrame(master, filed, shared, work);
  Frame* f = work->frame;
  Skeleton* s = f->skeleton;
  OutputDesc* od = f->od;
  emptyBand(s->activeBand);
  emptyBand(s->enterBand);
  const ViewPort* vp = s->viewPort;
  s->curY = vp->yMax - vp->yMin;
  s->lineCnt = od->height;
  while (--s->lineCnt >= f->bottomRow) {
    s->curY -= vp->yStep;
    yInterp(s->activeBand, s);
    processYBucket(f);
    if (s->lineCnt > f->topRow) continue;
    f->shade.quiet = s->lineCnt > f->reportTop;
    od->spanMth(f);
    if (s->lineCnt <= f->reportTop) work->rowsDone.fetch_add(1, std::memory_order_relaxed);
  }
  finishPix(f);
  {
    std::lock_guard<std::mutex> hold(signal->lock);
    work->done.store(true, std::memory_order_release);
  }
  signal->changed.notify_all();
  freeBandFrame(f);
  work->frame = nullptr;
}

void replay(Frame* master, const BandOutput& out) {
  SinkFn* sinks = master->od->sinkMths;
  for (const BandRun& r : out.runs) sinks[r.sink](master, r.pixel, r.sink, r.x, r.row, r.count);
}

// Internal rows reported so far: the bands' shares from the top, as far as
// they are complete, and the first incomplete band's part.
int32_t rowsFromTop(const std::vector<BandWork>& works) {
  int32_t rows = 0;
  for (const BandWork& w : works) {
    const int32_t done = w.rowsDone.load(std::memory_order_relaxed);
    rows += done;
    if (done < w.shareRows) break;
  }
  return rows;
}
}  // namespace

void aascanBands(Frame* master, int32_t threads, const char* progressText, int32_t* progFreed) {
  OutputDesc* od = master->od;
  const FilterKind* kind = od->kind;
  const int32_t outRows = od->yMax + 1;
  const int32_t h = od->height;
  prepareShading(master);

  SharedShading shared;
  shared.parallel = master->shade.parallel;
  shared.lights = master->skeleton->rtLightList;
  shared.tables = master->shade.tables;

  // Band b draws output rows k0..k1, from the top; its internal rows run from
  // R k1 + R + E - 1 down to R k0 (R rows per line, E extra rows). The cuts
  // give each band about the same work: active edges per row, and the row.
  std::vector<PolyListInfo*> keep;
  const std::vector<FiledEdge> filed = listFiledEdges(master->skeleton->ySortList, threads, &keep);
  const int32_t R = kind->rowsPerLine, E = kind->extraRows;
  std::vector<int64_t> rowWork(static_cast<size_t>(h) + 1, 0);
  for (const FiledEdge& fe : filed) {
    const int32_t low = fe.yBottom < 0 ? 0 : fe.yBottom >> 16;
    if (low > fe.line) continue;
    rowWork[static_cast<size_t>(fe.line)] += kEdgeWork;
    if (low > 0) rowWork[static_cast<size_t>(low) - 1] -= kEdgeWork;
  }
  std::vector<int64_t> outWork(static_cast<size_t>(outRows), 0);
  int64_t active = 0, total = 0;
  for (int32_t r = h - 1; r >= 0; --r) {
    active += rowWork[static_cast<size_t>(r)];
    const int32_t k = r / R < outRows ? r / R : outRows - 1;
    outWork[static_cast<size_t>(k)] += active + od->width;
    total += active + od->width;
  }
  const int32_t bands = std::min<int32_t>(outRows, threads * kBandsPerThread);
  std::vector<BandWork> works(static_cast<size_t>(bands));
  int32_t prevBottom = h;
  int32_t k1 = outRows - 1;
  int64_t done = 0;
  for (int32_t b = 0; b < bands; ++b) {
    // Output rows down to where the work reaches the band's share.
    const int64_t goal = total * (b + 1) / bands;
    int32_t k0 = k1;
    done += outWork[static_cast<size_t>(k0)];
    const int32_t bandsLeft = bands - 1 - b;
    while (k0 - 1 >= bandsLeft && done + outWork[static_cast<size_t>(k0) - 1] <= goal) {
      --k0;
      done += outWork[static_cast<size_t>(k0)];
    }
    if (b == bands - 1) {
      for (int32_t k = k0 - 1; k >= 0; --k) done += outWork[static_cast<size_t>(k)];
      k0 = 0;
    }
    const int32_t top = R * k1 + R + E - 1;
    const int32_t bottom = R * k0;
    const int32_t reportTop = prevBottom - 1;
    works[b].shareRows = reportTop - bottom + 1;
    works[b].top = top;
    works[b].bottom = bottom;
    works[b].reportTop = reportTop;
    prevBottom = bottom;
    k1 = k0 - 1;
  }

  initProgress(&master->progress, progressText);
  if (progFreed != nullptr) *progFreed = 0;
  Signal signal;
  // The workers take the bands from the top, so that the sinks get theirs
  // as soon as possible.
  std::atomic<int32_t> nextBand{0};
  auto worker = [&] {
    for (int32_t b; (b = nextBand.fetch_add(1)) < bands;) scanBand(master, filed, &shared, &works[b], &signal);
  };
  const int32_t nThreads = threads < bands ? threads : bands;
  std::vector<std::thread> pool;
  pool.reserve(static_cast<size_t>(nThreads));
  for (int32_t t = 0; t < nThreads; ++t) pool.emplace_back(worker);

  int32_t reported = 0;
  for (size_t next = 0; next < works.size();) {
    if (master->skeleton->checkIntr != nullptr) master->skeleton->checkIntr();
    for (const int32_t rows = rowsFromTop(works); reported < rows;)
      rptInternalRow(&master->progress, ++reported, h, kind);
    if (works[next].done.load(std::memory_order_acquire)) {
      replay(master, works[next].out);
      works[next].out.runs = std::vector<BandRun>();
      ++next;
      continue;
    }
    std::unique_lock<std::mutex> wait(signal.lock);
    signal.changed.wait_for(wait, std::chrono::milliseconds(2),
                            [&] { return works[next].done.load(std::memory_order_acquire); });
  }
  for (std::thread& t : pool) t.join();
  for (; reported < h;) rptInternalRow(&master->progress, ++reported, h, kind);
  freeProgress(&master->progress);
  if (progFreed != nullptr) *progFreed = 1;

  // The entries are the bands' now; their items go with the pools.
  YSortList* list = master->skeleton->ySortList;
  for (int32_t b = 0; b < list->nBuckets; ++b) list->buckets[b] = YBucket{nullptr, 0};
  for (PolyListInfo* info : keep) releaseRef(info);
  // The bands drew every row: the frame's own row builder is done.
  master->row.row = 0;
  master->row.x = static_cast<Fix1616>(od->width) * kOne1616;
}
