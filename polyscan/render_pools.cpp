#include "polyscan/render_pools.h"

#include "polyscan/band.h"
#include "polyscan/pen.h"
#include "polyscan/poly_intake.h"
#include "shading/span.h"
#include "polyscan/y_sort_list.h"
#include "runtime/timer.h"

void initRenderPools(RenderPools* pools, int32_t firstCount, int32_t nextCount) {
  RenderPools& p = *pools;
  p.ETMgr = newBlockMgr(sizeof(ETItem), firstCount, nextCount);
  stamp("ET");
  p.YSEMgr = newBlockMgr(sizeof(YSElement), firstCount, nextCount);
  stamp("YSE");
  initPEMgrs(&p.pen, firstCount, nextCount);
  stamp("PE");
  p.SpanMgr = newBlockMgr(sizeof(Span), firstCount, nextCount);
  stamp("Span");
  p.PEYSMMgr = newBlockMgr(sizeof(EdgeEntry), firstCount, nextCount);
  stamp("PEYSM");
}

void freeRenderPools(RenderPools* all) {
  RenderPools& p = *all;
  freePEMgrs(&p.pen);
  stamp("PE");
  const struct {
    BlockMgr** pool;
    const char* label;
  } pools[] = {{&p.ETMgr, "ET"}, {&p.YSEMgr, "YSE"}, {&p.SpanMgr, "Span"}, {&p.PEYSMMgr, "PEYSM"}};
  for (const auto& e : pools) {
    if (*e.pool != nullptr) freeBlockMgr(*e.pool);
    *e.pool = nullptr;
    stamp(e.label);
  }
}
