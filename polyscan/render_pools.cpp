#include "polyscan/render_pools.h"

#include "polyscan/band.h"
#include "polyscan/pen.h"
#include "polyscan/poly_intake.h"
#include "shading/span.h"
#include "polyscan/y_sort_list.h"
#include "runtime/timer.h"

void initRenderPools(RenderPools* pools, int32_t firstCount, int32_t nextCount, bool stamped) {
  RenderPools& p = *pools;
  auto step = [stamped](const char* label) {
    if (stamped) stamp(label);
  };
  p.ETMgr = newBlockMgr(sizeof(ETItem), firstCount, nextCount);
  step("ET");
  p.YSEMgr = newBlockMgr(sizeof(YSElement), firstCount, nextCount);
  step("YSE");
  initPEMgrs(&p.pen, firstCount, nextCount);
  step("PE");
  p.SpanMgr = newBlockMgr(sizeof(Span), firstCount, nextCount);
  step("Span");
  p.PEYSMMgr = newBlockMgr(sizeof(EdgeEntry), firstCount, nextCount);
  step("PEYSM");
}

void freeRenderPools(RenderPools* all, bool stamped) {
  RenderPools& p = *all;
  auto step = [stamped](const char* label) {
    if (stamped) stamp(label);
  };
  freePEMgrs(&p.pen);
  step("PE");
  const struct {
    BlockMgr** pool;
    const char* label;
  } pools[] = {{&p.ETMgr, "ET"}, {&p.YSEMgr, "YSE"}, {&p.SpanMgr, "Span"}, {&p.PEYSMMgr, "PEYSM"}};
  for (const auto& e : pools) {
    if (*e.pool != nullptr) freeBlockMgr(*e.pool);
    *e.pool = nullptr;
    step(e.label);
  }
}

void rewindRenderPools(RenderPools* pools) {
  for (BlockMgr* pool : {pools->ETMgr, pools->YSEMgr, pools->SpanMgr, pools->PEYSMMgr})
    if (pool != nullptr) rewindBlockMgr(pool);
  for (BlockMgr* pool : pools->pen.mgrs)
    if (pool != nullptr) rewindBlockMgr(pool);
  pools->pen.PENMgr = nullptr;
}
