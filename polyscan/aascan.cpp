/*
 * Drives the rendering of a frame: it empties both bands, then for each row steps the active
 * edges, processes the row's bucket and calls the output's spanMth.
 */
#include "polyscan/aascan.h"

#include "polyscan/band.h"
#include "polyscan/bands.h"
#include "polyscan/frame.h"
#include "polyscan/output_desc.h"
#include "polyscan/progress.h"
#include "polyscan/skeleton.h"
#include "polyscan/view_port.h"
#include "polyscan/y_sort_list.h"

void aascan(Frame* f, const char* progressText, int32_t* progFreed) {
  Skeleton* s = f->skeleton;
  OutputDesc* od = f->od;
  prepareShading(f);
  emptyBand(s->activeBand);
  emptyBand(s->enterBand);
  const ViewPort* vp = s->viewPort;
  s->curY = vp->yMax - vp->yMin;
  const int32_t h = od->height;
  s->lineCnt = h;
  initProgress(&f->progress, progressText);
  if (progFreed != nullptr) *progFreed = 0;
  while (--s->lineCnt >= 0) {
    if (s->checkIntr != nullptr) s->checkIntr();
    // Lowered before use, so the first row, lineCnt = h - 1, lies one yStep below yMax - yMin.
    s->curY -= vp->yStep;
    yInterp(s->activeBand, s);
    processYBucket(f);
    reportRowEdges(-1, s->lineCnt, s->activeBand);
    od->spanMth(f);
    rptInternalRow(&f->progress, h - s->lineCnt, h, od->kind);
  }
  freeProgress(&f->progress);
  if (progFreed != nullptr) *progFreed = 1;
}
