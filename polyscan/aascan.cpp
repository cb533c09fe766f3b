#include "polyscan/aascan.h"

#include "polyscan/band.h"
#include "polyscan/output_desc.h"
#include "polyscan/progress.h"
#include "polyscan/skeleton.h"
#include "polyscan/view_port.h"
#include "polyscan/y_sort_list.h"

void aascan(Skeleton* s, OutputDesc* od, const char* progressText, int32_t* progFreed, int16_t filterType) {
  emptyBand(s->activeBand);
  emptyBand(s->enterBand);
  const ViewPort* vp = s->viewPort;
  s->curY = vp->yMax - vp->yMin;
  const int32_t h = od->height;
  s->lineCnt = h;
  initProgress(progressText);
  while (--s->lineCnt >= 0) {
    if (s->checkIntr != nullptr) s->checkIntr();
    s->curY -= vp->yStep;
    yInterp(s->activeBand, s);
    processYBucket(s);
    od->spanMth(s, od);
    rptInternalRow(h - s->lineCnt, h, filterType);
  }
  freeProgress();
  if (progFreed != nullptr) *progFreed = 1;
}
