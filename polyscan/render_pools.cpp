#include "polyscan/render_pools.h"

#include "polyscan/band.h"
#include "polyscan/pen.h"
#include "polyscan/poly_intake.h"
#include "polyscan/span.h"
#include "polyscan/y_sort_list.h"
#include "runtime/timer.h"

RenderPools& renderPools() {
  static RenderPools pools;
  return pools;
}

void initRenderPools(int32_t firstCount, int32_t nextCount) {
  RenderPools& p = renderPools();
  p.ETMgr = newBlockMgr(sizeof(ETItem), firstCount, nextCount);
  stamp("ET");
  p.YSEMgr = newBlockMgr(sizeof(YSElement), firstCount, nextCount);
  stamp("YSE");
  initPEMgrs(firstCount, nextCount);
  stamp("PE");
  p.SpanMgr = newBlockMgr(sizeof(Span), firstCount, nextCount);
  stamp("Span");
  p.PEYSMMgr = newBlockMgr(sizeof(EdgeEntry), firstCount, nextCount);
  stamp("PEYSM");
}

void freeRenderPools() {
  RenderPools& p = renderPools();
  freePEMgrs();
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
