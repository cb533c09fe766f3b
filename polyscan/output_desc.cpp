/*
 * Creates output descriptors, fills in their raster and drawing stages, and derives the vertical
 * fixed-point scale from the raster's height. A new descriptor has a do-nothing routine in every
 * stage, and setOutputStages replaces four of them. The rasterY functions read height and kind, so
 * they give useful results only after it has run.
 */
#include "polyscan/output_desc.h"

#include <unistd.h>

#include <atomic>

#include "display/filter_kinds.h"
#include "polyscan/draw_spans.h"
#include "polyscan/recons.h"
#include "polyscan/render_api.h"
#include "polyscan/visibility.h"

// One overload per stage signature; the type of the pointer being assigned picks the right one.
void NULL_RTN(Frame*) {}
void NULL_RTN(Frame*, Span*) {}
void NULL_RTN(Frame*, Span*, Fix1616, Fix1616) {}
void NULL_RTN(Frame*, const PixelShade*, int32_t, Fix1616, Fix1616) {}
void NULL_RTN(Frame*, const uint8_t*, int32_t, int32_t, int32_t, int32_t) {}

namespace {
// An image file never completed is no picture: its temporary goes.
void freeOutputDesc(Object* object) {
  OutputDesc* od = static_cast<OutputDesc*>(object);
  if (tempFileFinalName(&od->diskFile) != nullptr) {
    discardTempFile(&od->diskFile);
    close(od->diskFile.fd);
  }
  freeObject(object);
}
}  // namespace

OutputDesc* newOutputDesc() {
  OutputDesc* od = newObjectOf<OutputDesc>(freeOutputDesc);
  od->spanMth = NULL_RTN;
  od->visMth = NULL_RTN;
  od->flushMth = NULL_RTN;
  od->drawMth = NULL_RTN;
  od->runMth = NULL_RTN;
  for (SinkFn& sink : od->sinkMths) sink = NULL_RTN;
  return od;
}

Fix1616 rasterYShift(const OutputDesc* od) {
  return od->kind != nullptr && od->kind->centred ? rasterYStep(od) / 2 : 0;
}

namespace {
// forceRasterYStep's: rasters of more than gForcedRows rows take gForcedStep.
std::atomic<int32_t> gForcedRows{0};
// Zero means nothing is forced.
std::atomic<Fix1616> gForcedStep{0};
}  // namespace

int32_t rasterYOrigin(const OutputDesc* od) {
  // A step other than one already makes the rows fit, so the origin stays 0. Otherwise it is the
  // number of rows beyond kTopRasterRow.
  if (rasterYStep(od) != kOne1616) return 0;
  return od->height > kTopRasterRow ? od->height - kTopRasterRow : 0;
}

void forceRasterYStep(int32_t rows, Fix1616 step) {
  gForcedStep.store(step);
  gForcedRows.store(rows);
}

Fix1616 rasterYStep(const OutputDesc* od) {
  // A forced step goes before the short-raster case below.
  if (const Fix1616 forced = gForcedStep.load(); forced != 0 && od->height > gForcedRows.load()) return forced;
  if (od->height <= kTopOriginRows) return kOne1616;
  Fix1616 step = kOne1616;
  // Rows 0 to height and half a row past either end, in the signed word.
  while (step > 1 && (int64_t{od->height} + 1) * step > INT32_MAX) step /= 2;
  // With one as 65536, a raster of 100000 rows that reaches the loop halves twice and gets 16384.
  return step;
}

int32_t internalHeight(int32_t yres, int16_t filterType) { return internalRows(filterKindOf(filterType), yres); }

void setOutputStages(OutputDesc* od, int32_t xres, int32_t yres, const FilterKind* kind, int32_t renderFlags) {
  od->width = static_cast<uint16_t>(xres);
  const int32_t h = yres;
  od->xMin = 0;
  od->yMin = 0;
  od->xMax = static_cast<int16_t>(od->width - 1);
  od->yMax = static_cast<int16_t>(h - 1);
  od->filterType = kind->type;
  od->kind = kind;
  od->height = internalRows(od->kind, h);
  // The cast picks an overload, since a conditional expression cannot choose one by itself.
  od->spanMth = (renderFlags & RF_NO_SPANS) ? static_cast<SpanStageFn>(NULL_RTN) : recons;
  od->visMth = visWiz;
  od->flushMth = visFlush;
  od->drawMth = (renderFlags & RF_NO_DRAW) ? static_cast<DrawStageFn>(NULL_RTN) : drawSpans;
}
