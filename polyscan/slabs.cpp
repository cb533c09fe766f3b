#include "polyscan/slabs.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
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
#include "polyscan/render_api.h"
#include "polyscan/run2rows.h"
#include "polyscan/poly_intake.h"
#include "polyscan/render_pools.h"
#include "polyscan/polyscan_exit.h"
#include "polyscan/shadow_stack.h"
#include "polyscan/skeleton.h"
#include "polyscan/view_port.h"
#include "polyscan/y_sort_list.h"
#include "runtime/error.h"
#include "runtime/exit.h"
#include "scene/rt_light_list.h"
#include "shading/shader_copies.h"

// A slab's runs, in the order its run builder sent them.
struct SlabRun {
  uint8_t pixel[4];
  int32_t sink, x, row, count;
};
struct SlabOutput {
  std::vector<SlabRun> runs;
};

namespace {
// Slabs per thread, so that a slab of little work leaves its thread free for
// the next; and the weight of an active edge against a pixel of a row.
constexpr int32_t kSlabsPerThread = 3;
constexpr int64_t kEdgeWork = 64;

// A slab's runs are kept for the sinks; those of a slab that the calling
// thread renders alone, in raster order, go to them at once.
void keepRun(Frame* f, const uint8_t pixel[4], int32_t sink, int32_t x, int32_t row, int32_t count) {
  if (f->slabOut == nullptr) {
    Frame* to = f->sinkFrame;
    to->od->sinkMths[sink](to, pixel, sink, x, row, count);
    return;
  }
  SlabRun r;
  std::memcpy(r.pixel, pixel, 4);
  r.sink = sink;
  r.x = x;
  r.row = row;
  r.count = count;
  f->slabOut->runs.push_back(r);
}

// A message a slab printed, and the internal row it was printing on.
struct SlabMessage {
  int32_t line;
  std::string text;
};

struct SlabWork {
  Frame* frame = nullptr;
  int32_t index = 0;
  int32_t top = 0, bottom = 0, reportTop = 0;  // its internal rows
  int32_t outFirst = 0, outRows = 0;            // its output rows, counted from the range's top
  SlabOutput out;                               // its runs for the sinks that take them in raster order
  RowSink rows;                                 // its part of the memory sink's picture
  int32_t shareRows = 0;           // its rows of the progress count
  std::atomic<int32_t> rowsDone{0};
  std::atomic<bool> done{false};
  int32_t line = 0;                // the row being worked on (the slab's thread only)
  std::mutex messageLock;
  std::vector<SlabMessage> messages;
  // Set before done: the exit code the slab ended with, or -1, and its row.
  int32_t failCode = -1;
  int32_t failLine = 0;
  bool messageLost = false;  // the failure's message found no room: the calling thread prints it
  bool complete = false;     // every row done (set before done)
  bool direct = false;       // its runs go straight to the sinks (the one slab, on the calling thread)
  ScanWork work;             // what it did (the slab's thread only, until done)
  std::vector<uint32_t> filed;  // the filed entries its rows can meet, by their place in the list

  // To be rendered again from the top (by the calling thread, once no
  // thread works on it). The messages start again too: those the calling
  // thread printed already come again first, in the same order, and are
  // passed over.
  void restart() {
    out.runs = std::vector<SlabRun>();
    rowsDone.store(0);
    done.store(false);
    messages.clear();
    failCode = -1;
    failLine = 0;
    messageLost = false;
    work = ScanWork{};
  }
};

struct Signal {
  std::mutex lock;
  std::condition_variable changed;
  // Slabs from this one on give up at their next row: a slab before them failed.
  std::atomic<int32_t> stopFrom{INT32_MAX};
  // Every slab fails on this line with this code (an attribute the scene
  // cannot have), or -1; set before the slabs start.
  int32_t failLine = -1;
  int32_t failCode = 0;
};

void keepMessage(void* arg, const char* text) {
  auto* work = static_cast<SlabWork*>(arg);
  std::lock_guard<std::mutex> hold(work->messageLock);
  work->messages.push_back({work->line, text});
}

// A thread that would go past the test limit fails as the system's would.
std::atomic<int32_t> gThreadStartsLeft{-1};

// Tests: slabs on worker threads that run out of memory at their first row.
std::atomic<int32_t> gSlabsToFail{0};

// Tests: the edges of every row paired.
std::atomic<RowEdgesHook> gRowEdgesHook{nullptr};
void* gRowEdgesArg = nullptr;

bool takeOne(std::atomic<int32_t>* count) {
  for (int32_t left = count->load(std::memory_order_relaxed); left > 0;)
    if (count->compare_exchange_weak(left, left - 1)) return true;
  return false;
}

template <class Fn>
std::thread startThread(Fn&& fn) {
  for (int32_t left = gThreadStartsLeft.load(); left >= 0;) {
    if (left == 0) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    if (gThreadStartsLeft.compare_exchange_weak(left, left - 1)) break;
  }
  return std::thread(std::forward<Fn>(fn));
}

// The threads of one scan in slabs, started once: they list the filed
// entries, then render the slabs. As many start as the system has room for.
class Crew {
 public:
  explicit Crew(int32_t n) {
    threads_.reserve(static_cast<size_t>(n));
    for (int32_t t = 0; t < n; ++t) {
      try {
        threads_.push_back(startThread([this] { serve(); }));
      } catch (const std::exception&) {  // std::system_error, or no room for the thread's state
        break;
      }
    }
  }
  ~Crew() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      quit_ = true;
    }
    posted_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  Crew(const Crew&) = delete;
  Crew& operator=(const Crew&) = delete;

  int32_t size() const { return static_cast<int32_t>(threads_.size()); }
  // Every thread of the crew runs job once; wait() waits for them all.
  void post(std::function<void()> job) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      job_ = std::move(job);
      running_ = size();
      ++round_;
    }
    posted_.notify_all();
  }
  void wait() {
    std::unique_lock<std::mutex> hold(lock_);
    idle_.wait(hold, [this] { return running_ == 0; });
  }

 private:
  void serve() {
    for (uint64_t seen = 0;;) {
      {
        std::unique_lock<std::mutex> hold(lock_);
        posted_.wait(hold, [&] { return quit_ || round_ != seen; });
        if (round_ == seen) return;  // quit, nothing posted
        seen = round_;
      }
      job_();
      std::lock_guard<std::mutex> hold(lock_);
      if (--running_ == 0) idle_.notify_all();
    }
  }

  std::vector<std::thread> threads_;
  std::mutex lock_;
  std::condition_variable posted_, idle_;
  std::function<void()> job_;
  uint64_t round_ = 0;
  int32_t running_ = 0;
  bool quit_ = false;
};

Fix1616 vertexY(const VertList* vl, int v) {
  return reinterpret_cast<const Fix1616*>(vl->data)[static_cast<size_t>(v) * vl->numVars + 1];
}

// A filed edge entry of the frame that read the scene: the line it enters
// on and the y of its lower end.
struct FiledEdge {
  // Left unset: the listing threads fill every entry, and so touch its
  // memory for the first time on many threads at once, not on one.
  FiledEdge() noexcept {}  // NOLINT: fields set by the listing
  FiledEdge(int32_t l, Fix1616 y, const EdgeEntry* e) : line(l), yBottom(y), entry(e) {}
  int32_t line;
  Fix1616 yBottom;
  const EdgeEntry* entry;
};

// The entries of lines [from, to), top line first, each line's in filing
// order, into out.
void listLines(const YSortList* list, int32_t from, int32_t to, FiledEdge* out) {
  for (int32_t line = to - 1; line >= from; --line) {
    for (uint32_t i = list->lineStart[line]; i < list->lineStart[line + 1]; ++i) {
      const EdgeEntry* entry = &list->entries[i];
      const VertList* vl = entry->info->vertList;
      const Fix1616 ya = vertexY(vl, entry->vertA), yb = vertexY(vl, entry->vertB);
      *out++ = {line, ya < yb ? ya : yb, entry};
    }
  }
}

// Messages printed while the attributes are built, each with the line of
// the entry that needed it: one thread prints them there.
struct EarlyCapture {
  std::vector<SlabMessage>* out;
  int32_t line;
};

void keepEarlyMessage(void* arg, const char* text) {
  auto* capture = static_cast<EarlyCapture*>(arg);
  capture->out->push_back({capture->line, text});
}

// This thread's messages captured and its exits caught for the scope's life.
class CaptureScope {
 public:
  explicit CaptureScope(MessageCapture capture)
      : was_(captureThreadMessages(capture)), wasCatching_(catchExitsOnThisThread(true)) {}
  ~CaptureScope() {
    catchExitsOnThisThread(wasCatching_);
    captureThreadMessages(was_);
  }
  CaptureScope(const CaptureScope&) = delete;
  CaptureScope& operator=(const CaptureScope&) = delete;

 private:
  MessageCapture was_;
  bool wasCatching_;
};

// Every filed entry, top bucket first (listed on the threads, in parts of
// about as many entries each); then, in that order, the attribute of each
// is built, so that the slabs only read the lists, and the entries'
// references to their polygon list information pass to `keep`, one per
// list. What the building prints goes to `early`, each message with its
// entry's line, top line first; an attribute that ends the program ends
// the building there, and the slabs stop on that line, where one thread
// would exit.
struct BuildFailure {
  int32_t line = -1;
  int32_t code = 0;
};

std::vector<FiledEdge> listFiledEdges(YSortList* list, int32_t threads, Crew* crew,
                                      std::vector<PolyListInfo*>* keep, std::vector<SlabMessage>* early,
                                      BuildFailure* failure) {
  sortYSortList(list);
  const int32_t lines = list->topLine + 1;
  const int64_t total = list->lineStart[lines];
  std::vector<FiledEdge> filed(static_cast<size_t>(total));
  {
    struct Part {
      int32_t from, to;
      int64_t at;
    };
    std::vector<Part> parts;
    parts.reserve(static_cast<size_t>(threads));
    int64_t at = 0;  // entries of the lines above
    int32_t to = lines;
    for (int32_t p = 0; p < threads && to > 0; ++p) {
      const int64_t goal = total * (p + 1) / threads;
      int32_t from = to;
      while (from > 0 && (total - list->lineStart[from] < goal || from == to)) --from;
      if (p == threads - 1) from = 0;
      parts.push_back({from, to, at});
      at += list->lineStart[to] - list->lineStart[from];
      to = from;
    }
    // The crew and this thread take the parts in turn.
    std::atomic<size_t> next{0};
    auto listParts = [&] {
      for (size_t p; (p = next.fetch_add(1)) < parts.size();)
        listLines(list, parts[p].from, parts[p].to, filed.data() + parts[p].at);
    };
    if (crew->size() > 0) crew->post(listParts);
    listParts();
    crew->wait();
  }

  std::unordered_set<const PolyListInfo*> kept;
  const PolyListInfo* lastInfo = nullptr;
  for (const FiledEdge& fe : filed) {
    PolyListInfo* info = fe.entry->info;
    if (info != lastInfo && kept.insert(info).second) {
      takeRef(info);
      keep->push_back(info);
    }
    releaseRef(info);  // kept alive by `keep`
    lastInfo = info;
  }

  // The attributes in the order the scan meets their entries, top line
  // first.
  EarlyCapture capture{early, 0};
  CaptureScope scope({keepEarlyMessage, &capture});
  lastInfo = nullptr;
  int16_t lastAttr = 0;
  try {
    for (int32_t line = lines - 1; line >= 0; --line) {
      uint32_t from, n;
      bool reversed;
      lineEntries(list, line, &from, &n, &reversed);
      capture.line = line;
      for (uint32_t i = 0; i < n; ++i) {
        const EdgeEntry& e = list->entries[from + (reversed ? n - 1 - i : i)];
        if (e.info->attrList != nullptr && (e.info != lastInfo || e.attrIndex != lastAttr))
          getAttrByIndex(e.info->attrList, e.info->facetArray, e.attrIndex);
        lastInfo = e.info;
        lastAttr = e.attrIndex;
      }
    }
  } catch (const CaughtExit& e) {
    *failure = BuildFailure{capture.line, e.code};
  }
  return filed;
}

// The filed entries the slab's rows can meet, each copied into the slab's
// Y-sort list in the same order, borrowing the polygon list information. An edge
// whose lower end lies above the slab's top row never takes part in its
// rows, and where it stood in the active list changes the order of no two
// other edges (the entries of the rows it reports on stay, for their
// messages); entries below the slab's rows are never reached.
bool slabMeets(const FiledEdge& fe, const SlabWork& w, Fix1616 yStep) {
  return fe.yBottom <= int64_t{w.top} * yStep || fe.line <= w.reportTop;
}

// Each slab's entries, in one pass over the list: an entry goes to the
// slabs from the first whose rows reach down to its line, as long as they
// meet it (a slab lower down meets an entry only if every slab between
// does).
// Raster y counts yStep units a line.
void fileEdgesPerSlab(const std::vector<FiledEdge>& filed, std::vector<SlabWork>& works, Fix1616 yStep) {
  for (uint32_t i = 0; i < filed.size(); ++i) {
    const FiledEdge& fe = filed[i];
    auto b = static_cast<size_t>(
        std::partition_point(works.begin(), works.end(), [&](const SlabWork& w) { return w.bottom > fe.line; }) -
        works.begin());
    for (; b < works.size() && slabMeets(fe, works[b], yStep); ++b) works[b].filed.push_back(i);
  }
}

void copyFiledEdges(const std::vector<FiledEdge>& filed, const std::vector<uint32_t>& mine, YSortList* to) {
  for (uint32_t i : mine) appendToYList(to, *filed[i].entry);
  sortYSortList(to);
}

// The pools are the thread's, rewound for each slab it renders: its items
// come in a fresh pool's order, without the cost of new memory. (Reused with
// their items in the order they came back, they measured slower than fresh
// ones.)
Frame* newSlabFrame(Frame* master, const std::vector<FiledEdge>& filed, SharedShading* shared, SlabWork* work,
                    RenderPools* pools) {
  FrameScene scene;
  scene.pools = pools;
  scene.lender = master;
  scene.shared = shared;
  scene.handOff = keepRun;
  // The one slab on the calling thread hands its runs straight on; the
  // others write their rows of the memory sink themselves.
  scene.writesRows = !work->direct && master->rowSink != nullptr;
  scene.topRow = work->top;
  scene.bottomRow = work->bottom;
  scene.reportTop = work->reportTop;
  Frame* f = newFrame(nullptr, master->options, scene);
  copyFiledEdges(filed, work->filed, f->skeleton->ySortList);
  f->slabOut = work->direct ? nullptr : &work->out;
  if (const RowSink* whole = scene.writesRows ? master->rowSink : nullptr) {
    // The slab's rows, written where they belong in the picture.
    work->rows = RowSink{};
    work->rows.pixels = whole->pixels + 4 * size_t(whole->width) * size_t(work->outFirst);
    work->rows.total = size_t(whole->width) * size_t(work->outRows);
    work->rows.width = whole->width;
    work->rows.height = work->outRows;
    f->rowSink = &work->rows;
  }
  return f;
}

// A slab that failed half way is not taken apart: the code that failed may
// have left its records half made. Only its pools, which stay whole, are
// freed (most of its memory, for the calling thread to try again); the rest
// is kept here, where leak checkers see it still held, and goes with the
// process.
void abandonSlabFrame(Frame* f) {
  static std::mutex lock;
  static std::vector<Frame*>* abandoned = nullptr;  // never destroyed: held to the end
  freeRenderPools(&f->pools, false);
  if (f->poolsHome != nullptr) *f->poolsHome = RenderPools{};  // the next slab makes its own
  std::lock_guard<std::mutex> hold(lock);
  try {
    if (abandoned == nullptr) abandoned = new std::vector<Frame*>;
    abandoned->push_back(f);
  } catch (const std::bad_alloc&) {
  }
}

// Every internal row from the top: above the slab's rows the edges only
// enter, and the band on the row above its first is computed from them;
// from there the edges are stepped, and the slab's own rows paired, swept,
// shaded and built. Its messages are kept, each
// with its row; an exit or a failed allocation ends the slab with its code,
// and the slabs after it stop.
void scanSlab(Frame* master, const std::vector<FiledEdge>& filed, SharedShading* shared, SlabWork* work,
              Signal* signal, bool onWorker, RenderPools* pools) {
  const MessageCapture wasCapture = captureThreadMessages({keepMessage, work});
  const bool wasCatching = catchExitsOnThisThread(true);
  work->line = master->od->height;  // before the first row: always reported
  try {
    try {
      work->frame = newSlabFrame(master, filed, shared, work, pools);
      Frame* f = work->frame;
      Skeleton* s = f->skeleton;
      OutputDesc* od = f->od;
      emptyBand(s->activeBand);
      emptyBand(s->enterBand);
      const ViewPort* vp = s->viewPort;
      s->curY = vp->yMax - vp->yMin;
      s->lineCnt = od->height;
      // The lines above the slab's rows: their edges enter, nothing is
      // stepped; the band is then computed on the line above its first row.
      bool stopped = false;
      while (s->lineCnt > f->topRow + 1) {
        if (work->index >= signal->stopFrom.load(std::memory_order_relaxed)) {
          stopped = true;
          break;
        }
        --s->lineCnt;
        work->line = s->lineCnt;
        if (s->lineCnt <= signal->failLine) throw CaughtExit{signal->failCode};
        s->curY -= vp->yStep;
        ++work->work.rowsScanned;
        enterYBucket(f);
      }
      if (!stopped && s->lineCnt < od->height) startBand(s, s->enterBand, s->lineCnt);
      while (!stopped && --s->lineCnt >= f->bottomRow) {
        if (work->index >= signal->stopFrom.load(std::memory_order_relaxed)) break;
        work->line = s->lineCnt;
        if (s->lineCnt <= signal->failLine) throw CaughtExit{signal->failCode};
        s->curY -= vp->yStep;
        ++work->work.rowsScanned;
        work->work.edgeLines += s->activeBand->count;
        yInterp(s->activeBand, s);
        processYBucket(f);
        if (s->lineCnt > f->topRow) continue;
        if (onWorker && s->lineCnt == f->topRow && takeOne(&gSlabsToFail)) throw std::bad_alloc();
        reportRowEdges(work->index, s->lineCnt, s->activeBand);
        f->shade.quiet = s->lineCnt > f->reportTop;
        ++work->work.rowsPaired;
        od->spanMth(f);
        if (s->lineCnt <= f->reportTop) work->rowsDone.fetch_add(1, std::memory_order_release);
      }
      if (s->lineCnt < f->bottomRow) {
        work->line = s->lineCnt;  // below its rows: the slab's last word
        finishPix(f);
        work->complete = true;
      }
    } catch (const std::bad_alloc&) {
      Error("aascanSlabs: error allocating memory for a slab of rows\n");
      throw CaughtExit{1};
    } catch (const std::length_error&) {
      Error("aascanSlabs: error allocating memory for a slab of rows\n");
      throw CaughtExit{1};
    }
  } catch (const CaughtExit& e) {
    work->failCode = e.code;
    work->failLine = work->line;
  } catch (const std::exception&) {  // not even the message found room
    work->failCode = 1;
    work->failLine = work->line;
    work->messageLost = true;
  }
  if (work->failCode >= 0) {
    int32_t stop = signal->stopFrom.load();
    while (work->index + 1 < stop && !signal->stopFrom.compare_exchange_weak(stop, work->index + 1)) {
    }
  }
  if (work->frame != nullptr) {
    if (work->failCode >= 0) {
      abandonSlabFrame(work->frame);
    } else {
      freeFrame(work->frame);
    }
    work->frame = nullptr;
  }
  catchExitsOnThisThread(wasCatching);
  captureThreadMessages(wasCapture);
  {
    std::lock_guard<std::mutex> hold(signal->lock);
    work->done.store(true, std::memory_order_release);
  }
  signal->changed.notify_all();
}

// The slab's runs to the frame's sinks, as they would have come on one
// thread: those kept, and the rows it wrote to the memory sink itself.
void replay(Frame* master, const SlabWork& w) {
  SinkFn* sinks = master->od->sinkMths;
  for (const SlabRun& r : w.out.runs) sinks[r.sink](master, r.pixel, r.sink, r.x, r.row, r.count);
  if (RowSink* whole = w.direct ? nullptr : master->rowSink) {
    for (int32_t row = 0; row < w.rows.rowsDone; ++row) {
      whole->at += size_t(whole->width);
      if (whole->onRow != nullptr) whole->onRow(++whole->rowsDone, whole->height, whole->arg);
    }
  }
}

// Internal rows reported so far: the slabs' shares from the top, as far as
// they are complete (a slab's own only once it is done, so that its last
// messages come before the next slab's rows, and not past a slab that
// failed), and the first incomplete slab's part.
int32_t rowsFromTop(const std::vector<SlabWork>& works) {
  int32_t rows = 0;
  for (const SlabWork& w : works) {
    const int32_t done = w.rowsDone.load(std::memory_order_acquire);
    rows += done;
    if (done < w.shareRows || !w.done.load(std::memory_order_acquire) || w.failCode >= 0) break;
  }
  return rows;
}

// The slabs' messages in raster order, as one thread prints them: each row's
// before its progress line. A slab reports the rows it owns (the shared rows
// above them are its neighbour's), and everything it printed where it failed.
struct MessageOrder {
  size_t slab = 0, at = 0;
  const std::vector<SlabMessage>* early = nullptr;  // from building the attributes, top line first
  size_t earlyAt = 0;
  bool warnedShadowLight = false;  // a warning one frame prints once

  void print(const std::vector<std::string>& texts) {
    for (const std::string& t : texts) {
      if (t.compare(0, sizeof kUnknownShadowLight - 1, kUnknownShadowLight) == 0) {
        if (warnedShadowLight) continue;
        warnedShadowLight = true;
      }
      Error("%s", t.c_str());
    }
  }

  static bool owned(const SlabWork& w, const SlabMessage& m, bool failure) {
    return m.line <= w.reportTop || (failure && m.line == w.failLine);
  }
  // Every message of rows down to `line`, and with `failure` those of the
  // row the slab failed on; a slab above that row is done.
  void printDownTo(std::vector<SlabWork>& works, int32_t line, bool failure = false) {
    std::vector<std::string> first;
    for (; early != nullptr && earlyAt < early->size() && (*early)[earlyAt].line >= line; ++earlyAt)
      first.push_back((*early)[earlyAt].text);
    print(first);
    while (slab < works.size()) {
      SlabWork& w = works[slab];
      std::vector<std::string> texts;
      {
        std::lock_guard<std::mutex> hold(w.messageLock);
        for (; at < w.messages.size() && (w.messages[at].line >= line || line < w.bottom); ++at)
          if (owned(w, w.messages[at], failure)) texts.push_back(std::move(w.messages[at].text));
      }
      print(texts);
      if (line >= w.bottom) return;
      ++slab;
      at = 0;
    }
  }
  // Every message left of slab b, which is through.
  void finish(std::vector<SlabWork>& works, size_t b) {
    if (slab == b) {
      std::vector<std::string> texts;
      {
        std::lock_guard<std::mutex> hold(works[b].messageLock);
        for (; at < works[b].messages.size(); ++at)
          if (owned(works[b], works[b].messages[at], false)) texts.push_back(std::move(works[b].messages[at].text));
      }
      print(texts);
      ++slab;
      at = 0;
    }
  }
};

void stopSlabs(Signal* signal, Crew* crew) {
  signal->stopFrom.store(0);
  crew->wait();
}

// The scan loop in slabs: -1 when every row is through, else the exit code
// of the first failure in raster order, once every thread has stopped.
int32_t scanInSlabs(Frame* master, int32_t* progFreed) {
  const RenderOptions& options = master->options;
  const int32_t threads = options.threads > 1 ? options.threads : 1;
  int32_t firstRow = options.firstRow, rowCount = options.rowCount;
  OutputDesc* od = master->od;
  const FilterKind* kind = od->kind;
  const int32_t outRows = od->yMax + 1;
  const int32_t h = od->height;
  if (rowCount <= 0) {
    firstRow = 0;
    rowCount = outRows;
  }
  prepareShading(master);

  SharedShading shared;
  shared.parallel = master->shade.parallel;
  shared.lights = master->skeleton->rtLightList;
  shared.tables = master->shade.tables;

  // Slab b draws output rows k0..k1 (counted from the bottom, as the internal
  // rows are), from the top; its internal rows run from R k1 + R + E - 1 down
  // to R k0 (R rows per line, E extra rows). The slabs cover output rows kLo
  // to kHi, the picture's rows from firstRow on. The cuts give each slab
  // about the same work: active edges per row, and the row.
  std::vector<PolyListInfo*> keep;
  std::vector<SlabMessage> early;
  BuildFailure buildFailure;
  // One slab on one thread: the calling thread renders it, its runs
  // straight to the sinks. Else as many threads as slabs, up to `threads`,
  // as many as start: a thread the system has no room for means fewer, down
  // to none, when this thread renders every slab itself.
  const bool direct = threads == 1;
  Crew crew(direct ? 0 : std::min(threads, rowCount));
  const std::vector<FiledEdge> filed =
      listFiledEdges(master->skeleton->ySortList, threads, &crew, &keep, &early, &buildFailure);
  const int32_t R = kind->rowsPerLine, E = kind->extraRows;
  const int32_t kHi = outRows - 1 - firstRow, kLo = kHi - rowCount + 1;
  const int32_t rangeTop = R * kHi + R + E - 1;
  const int32_t rangeRows = rangeTop - R * kLo + 1;  // internal rows, those shared included
  const Fix1616 yStep = master->skeleton->viewPort->yStep;
  const int yBits = __builtin_ctz(static_cast<uint32_t>(yStep));
  std::vector<int64_t> rowWork(static_cast<size_t>(h) + 1, 0);
  for (const FiledEdge& fe : filed) {
    const int32_t low = fe.yBottom < 0 ? 0 : fe.yBottom >> yBits;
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
    if (k >= kLo && k <= kHi) total += active + od->width;
  }
  // (On one thread, one slab: rows shared by neighbouring slabs are drawn twice.)
  const int32_t slabs = std::min<int32_t>(rowCount, threads > 1 ? threads * kSlabsPerThread : 1);
  std::vector<SlabWork> works(static_cast<size_t>(slabs));
  int32_t prevBottom = rangeTop + 1;
  int32_t k1 = kHi;
  int64_t done = 0;
  for (int32_t b = 0; b < slabs; ++b) {
    // Output rows down to where the work reaches the slab's share.
    const int64_t goal = total * (b + 1) / slabs;
    int32_t k0 = k1;
    done += outWork[static_cast<size_t>(k0)];
    const int32_t slabsLeft = slabs - 1 - b;
    while (k0 - 1 - kLo >= slabsLeft && done + outWork[static_cast<size_t>(k0) - 1] <= goal) {
      --k0;
      done += outWork[static_cast<size_t>(k0)];
    }
    if (b == slabs - 1) {
      for (int32_t k = k0 - 1; k >= kLo; --k) done += outWork[static_cast<size_t>(k)];
      k0 = kLo;
    }
    const int32_t top = R * k1 + R + E - 1;
    const int32_t bottom = R * k0;
    const int32_t reportTop = prevBottom - 1;
    works[b].index = b;
    works[b].shareRows = reportTop - bottom + 1;
    works[b].top = top;
    works[b].bottom = bottom;
    works[b].reportTop = reportTop;
    works[b].outFirst = kHi - k1;
    works[b].outRows = k1 - k0 + 1;
    prevBottom = bottom;
    k1 = k0 - 1;
  }
  fileEdgesPerSlab(filed, works, yStep);

  initProgress(&master->progress, options.progressText);
  if (progFreed != nullptr) *progFreed = 0;
  Signal signal;
  signal.failLine = buildFailure.line;
  signal.failCode = buildFailure.code;
  // The workers take the slabs from the top, so that the sinks get theirs
  // as soon as possible.
  std::atomic<int32_t> nextSlab{0};
  auto worker = [&] {
    RenderPools pools;
    for (int32_t b; (b = nextSlab.fetch_add(1)) < slabs;) {
      if (b >= signal.stopFrom.load()) {
        std::lock_guard<std::mutex> hold(signal.lock);
        works[b].done.store(true, std::memory_order_release);
        continue;
      }
      scanSlab(master, filed, &shared, &works[b], &signal, true, &pools);
    }
    if (pools.SpanMgr != nullptr) freeRenderPools(&pools, false);
  };
  works[0].direct = direct;
  if (crew.size() > 0) crew.post(worker);
  bool alone = crew.size() == 0;
  // Whatever ends this scope, no thread works on the slabs after it.
  struct StopOnExit {
    Signal* signal;
    Crew* crew;
    ~StopOnExit() { stopSlabs(signal, crew); }
  } stopOnExit{&signal, &crew};

  // This thread polls the keyboard, reports progress and messages and hands
  // the slabs' runs to the sinks, in raster order. An exit here (a key, a
  // sink that cannot write) stops the slabs first; so does a slab's, once
  // the slabs before it are through. A slab that ran out of memory on a
  // thread of its own is tried again on this one, alone, with the slabs
  // after it that are not through: threads cost memory.
  const bool wasCatching = catchExitsOnThisThread(true);
  int32_t code = -1;
  RenderPools ownPools;  // for the slabs this thread renders
  MessageOrder messages;
  messages.early = &early;
  int32_t reported = 0;
  auto report = [&] {
    for (const int32_t rows = rowsFromTop(works); reported < rows;) {
      messages.printDownTo(works, rangeTop - reported);
      rptInternalRow(&master->progress, ++reported, rangeRows, kind);
    }
  };
  try {
    for (size_t next = 0; next < works.size();) {
      if (master->skeleton->checkIntr != nullptr) master->skeleton->checkIntr();
      report();
      SlabWork& w = works[next];
      if (alone && !w.done.load(std::memory_order_acquire))
        scanSlab(master, filed, &shared, &w, &signal, false, &ownPools);
      if (w.done.load(std::memory_order_acquire)) {
        report();
        if (w.failCode == kNoMemoryExit && !alone) {
          stopSlabs(&signal, &crew);
          alone = true;
          signal.stopFrom.store(INT32_MAX);
          for (size_t b = next; b < works.size(); ++b)
            if (!works[b].complete) works[b].restart();
          continue;
        }
        if (w.failCode >= 0) {
          messages.printDownTo(works, w.failLine, true);
          if (w.messageLost) Error("aascanSlabs: error allocating memory for a slab of rows\n");
          replay(master, w);
          code = w.failCode;
          break;
        }
        messages.finish(works, next);
        replay(master, w);
        w.out.runs = std::vector<SlabRun>();
        ++next;
        continue;
      }
      std::unique_lock<std::mutex> wait(signal.lock);
      signal.changed.wait_for(wait, std::chrono::milliseconds(2),
                              [&] { return w.done.load(std::memory_order_acquire); });
    }
    if (code < 0) {
      crew.wait();
      report();
      for (; reported < rangeRows;) rptInternalRow(&master->progress, ++reported, rangeRows, kind);
      freeProgress(&master->progress);
      if (progFreed != nullptr) *progFreed = 1;
    }
  } catch (const CaughtExit& e) {
    code = e.code;
  } catch (const std::bad_alloc&) {
    Error("aascanSlabs: error allocating memory for the slabs\n");
    code = kNoMemoryExit;
  }
  stopSlabs(&signal, &crew);
  if (ownPools.SpanMgr != nullptr) freeRenderPools(&ownPools, false);
  catchExitsOnThisThread(wasCatching);
  for (const SlabWork& w : works) {
    master->work.rowsScanned += w.work.rowsScanned;
    master->work.rowsPaired += w.work.rowsPaired;
    master->work.edgeLines += w.work.edgeLines;
  }

  // The entries were the slabs'; their references went with `keep`.
  YSortList* list = master->skeleton->ySortList;
  initYSortList(list, list->yStep);
  for (PolyListInfo* info : keep) releaseRef(info);
  // The slabs drew every row: the frame's own row builder is done.
  master->row.row = 0;
  master->row.x = static_cast<Fix1616>(od->width) * kOne1616;
  return code;
}
}  // namespace

void aascanSlabs(Frame* master, int32_t* progFreed) {
  int32_t code;
  try {
    code = scanInSlabs(master, progFreed);
  } catch (const std::bad_alloc&) {
    Error("aascanSlabs: error allocating memory for the slabs\n");
    code = kNoMemoryExit;
  }
  // Every thread has stopped: the exit is this thread's, as one thread's would be.
  if (code >= 0) ourExit(code);
}

void limitSlabThreadStarts(int32_t n) { gThreadStartsLeft.store(n < 0 ? -1 : n); }
void failSlabsOnMemory(int32_t n) { gSlabsToFail.store(n < 0 ? 0 : n); }

void watchRowEdges(RowEdgesHook hook, void* arg) {
  gRowEdgesArg = arg;
  gRowEdgesHook.store(hook);
}

void reportRowEdges(int32_t slab, int32_t row, const Band* active) {
  if (RowEdgesHook hook = gRowEdgesHook.load(std::memory_order_acquire)) hook(slab, row, active, gRowEdgesArg);
}
