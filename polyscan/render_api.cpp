#include "polyscan/render_api.h"

#include <cstring>

#include "display/disp_params.h"
#include "display/filter_kinds.h"
#include "polyscan/aascan.h"
#include "polyscan/frame.h"
#include "polyscan/output_desc.h"
#include "polyscan/output_setup.h"
#include "polyscan/pen.h"
#include "polyscan/polyscan_exit.h"
#include "polyscan/read_packets.h"
#include "polyscan/render_setup.h"
#include "polyscan/slabs.h"
#include "runtime/error.h"
#include "runtime/exit.h"
#include "runtime/object.h"
#include "runtime/timer.h"
#include "scene/attr_types.h"

namespace {

// Where the memory sink puts the next run: the runs of a frame arrive in
// raster order and cover every pixel once.
struct RowSinkState {
  uint8_t* pixels = nullptr;
  size_t at = 0, total = 0;  // in pixels
  int32_t width = 0, rowsDone = 0, height = 0;
  const RenderOptions* options = nullptr;
};

void run2Rows(Frame* f, const uint8_t pixel[4], int32_t, int32_t, int32_t, int32_t count) {
  RowSinkState& s = *static_cast<RowSinkState*>(f->rowSink);
  for (int32_t i = 0; i < count && s.at < s.total; ++i, ++s.at) std::memcpy(s.pixels + 4 * s.at, pixel, 4);
  const auto rows = static_cast<int32_t>(s.at / size_t(s.width));
  if (rows != s.rowsDone) {
    s.rowsDone = rows;
    if (s.options->onRow != nullptr) s.options->onRow(rows, s.height, s.options->arg);
  }
}

void readScene(const SceneInput& scene, Frame* frame) {
  if (scene.stream != nullptr) {
    readPacketStream(scene.stream, renderActions, frame);
  } else {
    readPackets(scene.path, renderActions, scene.matchString, frame);
  }
}

}  // namespace

struct RowFrame {
  RowSinkState sink;
  Frame* frame = nullptr;
  const RenderOptions* options = nullptr;
};

namespace {
// Part of the picture: the rows of the row range, when it names fewer than all.
bool partOfPicture(const RenderOptions& o) { return o.rowCount > 0 && o.rowCount < o.height; }

RowFrame* readRowFrame(const SceneInput& scene, const RenderOptions& options, std::vector<uint8_t>* rgba) {
  if (options.firstRow < 0 || options.rowCount < 0 || options.firstRow > options.height - options.rowCount ||
      (options.rowCount == 0 && options.firstRow != 0)) {
    Error("renderToRows: rows %d to %d are not rows of a picture of %d rows\n", options.firstRow,
          options.firstRow + options.rowCount - 1, options.height);
    ourExit(kUsageExit);
  }
  const int32_t rows = options.rowCount > 0 ? options.rowCount : options.height;
  rgba->assign(size_t(options.width) * size_t(rows) * 4, 0);
  auto* rf = new RowFrame;
  rf->options = &options;
  RowSinkState& sink = rf->sink;
  sink.pixels = rgba->data();
  sink.total = size_t(options.width) * size_t(rows);
  sink.width = options.width;
  sink.height = rows;
  sink.options = &options;

  OutputDesc* od = newOutputDesc();
  takeRef(od);
  initRowOutputDesc(od, options.width, options.height, options.filterType, run2Rows,
                    partOfPicture(options) ? nullptr : options.diskName, options.title);
  rf->frame = newFrame(od, static_cast<float>(options.width), static_cast<float>(options.height),
                       options.quitOnKey);
  releaseRef(od);
  rf->frame->rowSink = &rf->sink;
  // A caller that catches exits (runtime/exit.h) gets a failed read back
  // with the frame freed.
  try {
    readScene(scene, rf->frame);
  } catch (...) {
    freeRowFrame(rf);
    throw;
  }
  return rf;
}
}  // namespace

RowFrame* newRowFrame(const SceneInput& scene, const RenderOptions& options, std::vector<uint8_t>* rgba) {
  RowFrame* rf = readRowFrame(scene, options, rgba);
  try {
    resolveEdgeAttrs(rf->frame);
  } catch (...) {
    freeRowFrame(rf);
    throw;
  }
  return rf;
}

namespace {

// The scan loop of a frame whose scene is read, on `threads` threads.
void scanFrame(Frame* frame, int32_t threads, const char* progressText, int32_t* progFreed) {
  if (threads > 1) {
    aascanSlabs(frame, threads, progressText, progFreed);
  } else {
    aascan(frame, progressText, progFreed);
  }
}

}  // namespace

void renderRowFrame(RowFrame* rf) {
  int32_t progFreed = 0;
  const RenderOptions& o = *rf->options;
  if (partOfPicture(o)) {
    aascanSlabs(rf->frame, o.threads > 1 ? o.threads : 1, o.progressText, &progFreed, o.firstRow, o.rowCount);
  } else {
    scanFrame(rf->frame, o.threads, o.progressText, &progFreed);
  }
  if (o.work != nullptr) *o.work = rf->frame->work;
}

void freeRowFrame(RowFrame* rf) {
  cleanOutputDesc(rf->frame);
  freeFrame(rf->frame);
  delete rf;
}

void renderToRows(const SceneInput& scene, const RenderOptions& options, std::vector<uint8_t>* rgba) {
  initRenderAttrTypes();
  RowFrame* rf = readRowFrame(scene, options, rgba);
  renderRowFrame(rf);
  freeRowFrame(rf);
  freeRenderAttrTypes();
}

void renderToDisplay(const SceneInput& scene, const RenderOptions& options, const DispParams& params,
                     Display** display, int32_t* progFreed) {
  Frame* frame = initRender(&params, options.renderFlags, options.quitOnKey, *display, options.title);
  readScene(scene, frame);
  stamp("XXTime Start aa");
  scanFrame(frame, options.threads, options.progressText, progFreed);
  stamp("XXTime End   aa");
  freeRender(frame, display);
}

bool filtertypeByName(const char* name, int16_t* filtertype) {
  const FilterKind* kind = filterKindByName(name, true);
  if (kind == nullptr) return false;
  *filtertype = kind->type;
  return true;
}
