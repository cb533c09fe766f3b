/*
 * Renders a packet stream into a caller's pixel vector in a single call. renderPacketsToRows
 * builds the output descriptor, attribute types and skeleton, reads the stream into the skeleton
 * and runs the scan loop. The finished runs come back through run2Rows, which appends them to the
 * vector by way of the file-wide gRowSink.
 */
#include "polyscan/render_rows.h"

#include <cstring>

#include "polyscan/aascan.h"
#include "polyscan/output_desc.h"
#include "polyscan/output_setup.h"
#include "polyscan/read_packets.h"
#include "polyscan/render_setup.h"
#include "polyscan/shadow_stack.h"
#include "runtime/object.h"
#include "scene/attr_types.h"
#include "scene/rt_light_list.h"
#include "shading/shaders.h"
#include "shading/table_desc.h"
#include "shading/table_dict.h"
#include "shading/table_shader.h"

namespace {

// Where the memory sink puts the next run: the runs of a frame arrive in
// raster order and cover every pixel once.
struct RowSinkState {
  uint8_t* pixels = nullptr;
  size_t at = 0, total = 0;  // in pixels
  int32_t width = 0, rowsDone = 0, height = 0;
  const RowRender* spec = nullptr;
};
// There is one sink for the whole program, so only one render may be in progress at a time.
RowSinkState gRowSink;

void initRowSink(uint8_t* pixels, const RowRender& spec) {
  gRowSink = RowSinkState{};
  gRowSink.pixels = pixels;
  gRowSink.total = size_t(spec.width) * size_t(spec.height);
  gRowSink.width = spec.width;
  gRowSink.height = spec.height;
  gRowSink.spec = &spec;
}
void freeRowSink() { gRowSink = RowSinkState{}; }

// Placement follows the running pixel count, not the position arguments. With width 5, reaching at
// = 10 gives row 2, which differs from the last rowsDone, so onRow is called.
void run2Rows(OutputDesc*, const uint8_t pixel[4], int32_t, int32_t, int32_t, int32_t count) {
  RowSinkState& s = gRowSink;
  for (int32_t i = 0; i < count && s.at < s.total; ++i, ++s.at) std::memcpy(s.pixels + 4 * s.at, pixel, 4);
  const auto rows = static_cast<int32_t>(s.at / size_t(s.width));
  if (rows != s.rowsDone) {
    s.rowsDone = rows;
    if (s.spec->onRow != nullptr) s.spec->onRow(rows, s.height, s.spec->arg);
  }
}

}  // namespace

void renderPacketsToRows(Stream* packets, const RowRender& spec, std::vector<uint8_t>* rgba) {
  rgba->assign(size_t(spec.width) * size_t(spec.height) * 4, 0);
  initRowSink(rgba->data(), spec);
  OutputDesc* od = newOutputDesc();
  takeRef(od);
  initRowOutputDesc(od, spec.width, spec.height, spec.filterType, run2Rows, spec.diskName, spec.title);
  initAttrTypes();
  // The table and shader types are registered before the stream is read, so their descriptions can
  // be converted as records arrive.
  addAttrType(ATTR_TABLE, descToTableAttr, nullptr, nullptr);
  addAttrType(ATTR_SHADER, descToShader, nullptr, nullptr);
  setSpotTableLoader(loadSpotTables);
  Skeleton* skeleton = initRenderCore(od, static_cast<float>(spec.width), static_cast<float>(spec.height), 0);
  newTblDictionary();
  initShadowStack();

  readPacketStream(packets, renderActions, skeleton);
  int32_t progFreed = 0;
  aascan(skeleton, od, nullptr, &progFreed, spec.filterType);

  cleanOutputDesc(od);
  releaseRef(od);
  freeShadowStack();
  freeAttrTypes();
  freeRenderCore(skeleton);
  freeTblDictionary();
  // Cleared only after the scan loop and the descriptor are done, since this drops the pointers to
  // the caller's pixels and spec.
  freeRowSink();
}
