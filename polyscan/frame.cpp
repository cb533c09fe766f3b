/*
 * Builds a frame around an output descriptor and takes it down again, both for a frame with its
 * own scene and for one that draws rows of a lender's picture. newFrame settles the descriptor,
 * then the pools, then the skeleton that works on those pools; freeFrame releases the skeleton
 * before it lets the pools go. prepareShading runs in between, once the scene is read. A borrower
 * copies values that it filled, so the lender must be prepared before the borrower is made.
 */
#include "polyscan/frame.h"

#include "polyscan/clip_info.h"
#include "polyscan/output_desc.h"
#include "polyscan/output_setup.h"
#include "polyscan/skeleton.h"
#include "runtime/check_intr.h"
#include "runtime/timer.h"
#include "shading/shader_copies.h"
#include "shading/table_dict.h"

namespace {
constexpr int32_t kPoolChunk = 20;
// A borrower takes its items in larger chunks: fewer allocations on threads at once.
constexpr int32_t kBorrowerPoolChunk = 512;

void takeOwnScene(Frame* f, const FrameScene& scene, bool quitOnKey) {
  Skeleton* s = f->skeleton;
  ClipInfo* ci = newClipInfo();
  setDefaultClipInfo(ci, scene.screenXSize, scene.screenYSize);
  installClipInfo(s, ci);
  // The hook below is installed either way; quitOnKey only decides the value the check starts
  // with.
  initCheckIntr(quitOnKey ? 1 : 0);
  s->checkIntr = checkIntr;
}

void borrowScene(Frame* f, const FrameScene& scene) {
  Frame* lender = scene.lender;
  Skeleton* s = f->skeleton;
  const Skeleton* ls = lender->skeleton;
  s->eye = ls->eye;
  s->clipReplace = 0;
  s->clipInfo = ls->clipInfo;  // borrowed: let go before the skeleton is freed
  s->checkIntr = nullptr;      // the lender polls the keyboard
  // Eye and rotation are the values prepareShading left in the lender. The rotation comes from the
  // lender's clipping record, which must outlive this frame.
  f->shade.eye = lender->shade.eye;
  f->shade.rotation = lender->shade.rotation;
  initShaderCopies(&f->shade, scene.shared);
  f->topRow = scene.topRow;
  f->bottomRow = scene.bottomRow;
  f->reportTop = scene.reportTop;
  f->sinkFrame = lender;
}
}  // namespace

Frame* newFrame(OutputDesc* od, const RenderOptions& options, const FrameScene& scene) {
  auto* f = new Frame;
  const bool own = scene.lender == nullptr;
  if (own) {
    takeRef(od);
  } else {
    od = newOutputDesc();
    takeRef(od);
    initLentOutputDesc(od, options, scene.lender->od, scene.handOff, scene.writesRows);
  }
  f->od = od;
  f->lender = scene.lender;
  f->options = options;
  f->options.width = od->width;
  // Counts picture rows, unlike od->height, which counts the filter's internal rows: 480 picture
  // rows have yMax 479 and give 480 here.
  f->options.height = od->yMax + 1;
  f->options.filterType = od->filterType;
  f->topRow = od->height - 1;
  f->bottomRow = 0;
  f->reportTop = f->topRow;
  // Pools with a null SpanMgr were not set up yet, so they are made below. poolsHome is set in
  // both cases, so the caller gets them back filled and the next frame can rewind them.
  if (!own && scene.pools != nullptr && scene.pools->SpanMgr != nullptr) {
    rewindRenderPools(scene.pools);
    f->pools = *scene.pools;
  } else {
    const int32_t chunk = own ? kPoolChunk : kBorrowerPoolChunk;
    initRenderPools(&f->pools, chunk, chunk, own);
  }
  if (!own) f->poolsHome = scene.pools;
  f->pools.counted = own;
  Skeleton* s = newSkeleton(od, &f->pools);
  takeRef(s);
  f->skeleton = s;
  if (own) {
    stamp("newSkeleton");
    takeOwnScene(f, scene, options.quitOnKey);
    initShadowStack(&f->shadow);
    f->shade.tables = newTblDictionary();
  } else {
    initShadowStack(&f->shadow);
    borrowScene(f, scene);
  }
  return f;
}

void prepareShading(Frame* f) {
  const Skeleton* s = f->skeleton;
  ShadeFrame& sh = f->shade;
  sh.eye = s->eye;
  // Without a clipping record the projection counts as parallel and the rotation stays null.
  sh.parallel = s->clipInfo == nullptr || s->clipInfo->projection == 0.0f;
  sh.rotation = s->clipInfo != nullptr ? s->clipInfo->viewMatrix : nullptr;
  sh.lights = s->rtLightList;
}

void freeFrame(Frame* f, void (*between)()) {
  if (f->lender != nullptr) {
    freeShadowStack(&f->shadow);
    // The record is the lender's: with the pointer cleared, releasing the skeleton cannot reach
    // it.
    f->skeleton->clipInfo = nullptr;
    releaseRef(f->skeleton);
    freeShadeFrame(&f->shade);
    if (f->poolsHome != nullptr) {
      *f->poolsHome = f->pools;
    } else {
      freeRenderPools(&f->pools, false);
    }
    freeRowSets(f->od);
    releaseRef(f->od);
    delete f;
    return;
  }
  releaseRef(f->od);
  stamp("OD");
  freeShadowStack(&f->shadow);
  stamp("ShadowStack");
  if (between != nullptr) between();
  releaseRef(f->skeleton);
  stamp("GP");
  freePolyIntake(&f->intake);
  freeShadeFrame(&f->shade);
  freeRenderPools(&f->pools);
  freeTblDictionary(f->shade.tables);
  stamp("Tables");
  delete f;
}
