/*
 * Sets up, frees and rewinds the span pool and the passive-edge pools as one set. Rewinding keeps
 * the pools themselves for the next frame, so no item handed out earlier may still be in use.
 */
#include "polyscan/render_pools.h"

#include "polyscan/pen.h"
#include "shading/span.h"
#include "runtime/timer.h"

void initRenderPools(RenderPools* pools, int32_t firstCount, int32_t nextCount, bool stamped) {
  RenderPools& p = *pools;
  auto step = [stamped](const char* label) {
    if (stamped) stamp(label);
  };
  initPEMgrs(&p.pen, firstCount, nextCount);
  step("PE");
  p.SpanMgr = newBlockMgr(sizeof(Span), firstCount, nextCount);
  step("Span");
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
  } pools[] = {{&p.SpanMgr, "Span"}};
  for (const auto& e : pools) {
    if (*e.pool != nullptr) freeBlockMgr(*e.pool);
    *e.pool = nullptr;
    step(e.label);
  }
}

void rewindRenderPools(RenderPools* pools) {
  if (pools->SpanMgr != nullptr) rewindBlockMgr(pools->SpanMgr);
  for (BlockMgr* pool : pools->pen.mgrs)
    if (pool != nullptr) rewindBlockMgr(pool);
  // Back to the state of fresh pools, where no passive-edge pool is picked; pickPEMgr has to
  // choose one again for the next frame.
  pools->pen.PENMgr = nullptr;
}
