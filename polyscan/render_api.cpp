/*
 * Runs a frame through its stages: set up the frame, read the scene's packets into it, run the
 * scan loop, free it. The memory path keeps a RowFrame that ties the caller's pixel vector to the
 * frame through a sink; the display path has initRender and freeRender around the same reading and
 * scanning steps. renderToRows registers and frees the attribute types itself, whereas callers of
 * newRowFrame must have registered them first.
 */
#include "polyscan/render_api.h"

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
#include "polyscan/run2rows.h"
#include "polyscan/slabs.h"
#include "runtime/error.h"
#include "runtime/exit.h"
#include "runtime/object.h"
#include "runtime/timer.h"
#include "scene/attr_types.h"

namespace {

void readScene(const SceneInput& scene, Frame* frame) {
  if (scene.stream != nullptr) {
    readPacketStream(scene.stream, renderActions, frame);
  } else {
    readPackets(scene.path, renderActions, scene.matchString, frame);
  }
}

}  // namespace

struct RowFrame {
  RowSink sink;
  Frame* frame = nullptr;
};

namespace {

RowFrame* readRowFrame(const SceneInput& scene, const RenderOptions& options, std::vector<uint8_t>* rgba) {
  // Subtracting rowCount from height, rather than adding it to firstRow, keeps the range test from
  // overflowing. With height 480 and rowCount 100, firstRow 380 passes and 381 is refused. A
  // rowCount of 0 means every row, so it only goes with firstRow 0.
  if (options.firstRow < 0 || options.rowCount < 0 || options.firstRow > options.height - options.rowCount ||
      (options.rowCount == 0 && options.firstRow != 0)) {
    Error("renderToRows: rows %d to %d are not rows of a picture of %d rows\n", options.firstRow,
          options.firstRow + options.rowCount - 1, options.height);
    ourExit(kUsageExit);
  }
  const int32_t rows = options.rowCount > 0 ? options.rowCount : options.height;
  rgba->assign(size_t(options.width) * size_t(rows) * 4, 0);
  auto* rf = new RowFrame;
  RowSink& sink = rf->sink;
  // The sink holds a bare pointer into rgba, so the vector must not be resized or destroyed while
  // the frame can still draw.
  sink.pixels = rgba->data();
  sink.total = size_t(options.width) * size_t(rows);
  sink.width = options.width;
  sink.height = rows;
  sink.onRow = options.onRow;
  sink.arg = options.arg;

  OutputDesc* od = newOutputDesc();
  takeRef(od);
  initRowOutputDesc(od, options, run2Rows);
  FrameScene own;
  own.screenXSize = static_cast<float>(options.width);
  own.screenYSize = static_cast<float>(options.height);
  rf->frame = newFrame(od, options, own);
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

// Unlike renderToRows, this also runs resolveEdgeAttrs, so that step is over before renderRowFrame
// is called, possibly on another thread.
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

// The scan loop of a frame whose scene is read: in slabs on several threads
// or for part of the picture, else on this thread.
void scanFrame(Frame* frame, int32_t* progFreed) {
  const RenderOptions& o = frame->options;
  // A rowCount equal to the height is the whole picture: of 480 rows, 480 on one thread go to
  // aascan, but 100 go to aascanSlabs.
  if (o.threads > 1 || (o.rowCount > 0 && o.rowCount < o.height)) {
    aascanSlabs(frame, progFreed);
  } else {
    aascan(frame, o.progressText, progFreed);
  }
}

}  // namespace

void renderRowFrame(RowFrame* rf) {
  int32_t progFreed = 0;
  scanFrame(rf->frame, &progFreed);
  if (rf->frame->options.work != nullptr) *rf->frame->options.work = rf->frame->work;
}

// The frame's rowSink points into rf, so rf is deleted last.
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
  Frame* frame = initRender(&params, options, *display);
  readScene(scene, frame);
  stamp("XXTime Start aa");
  scanFrame(frame, progFreed);
  stamp("XXTime End   aa");
  freeRender(frame, display);
}

bool filterTypeByName(const char* name, int16_t* filterType) {
  const FilterKind* kind = filterKindByName(name, true);
  if (kind == nullptr) return false;
  *filterType = kind->type;
  return true;
}
