#include "polyscan/frame.h"

#include "polyscan/clip_info.h"
#include "polyscan/output_desc.h"
#include "polyscan/skeleton.h"
#include "runtime/check_intr.h"
#include "runtime/timer.h"
#include "shading/table_dict.h"

namespace {
constexpr int32_t kPoolChunk = 20;
}

Frame* newFrame(OutputDesc* od, float screenxsize, float screenysize, bool quitOnKey) {
  auto* f = new Frame;
  takeRef(od);
  f->od = od;
  f->topRow = od->height - 1;
  f->bottomRow = 0;
  f->reportTop = f->topRow;
  initRenderPools(&f->pools, kPoolChunk, kPoolChunk);
  Skeleton* s = newSkeleton(od, &f->pools);
  takeRef(s);
  f->skeleton = s;
  stamp("newSkeleton");
  ClipInfo* ci = newClipInfo();
  setDefaultClipInfo(ci, screenxsize, screenysize);
  installClipInfo(s, ci);
  initCheckIntr(quitOnKey ? 1 : 0);
  s->checkIntr = checkIntr;
  initShadowStack(&f->shadow);
  f->shade.tables = newTblDictionary();
  return f;
}

void prepareShading(Frame* f) {
  const Skeleton* s = f->skeleton;
  ShadeFrame& sh = f->shade;
  sh.eye = s->eye;
  sh.parallel = s->clipInfo == nullptr || s->clipInfo->projection == 0.0f;
  sh.rotation = s->clipInfo != nullptr ? s->clipInfo->viewMatrix : nullptr;
  sh.lights = s->rtLightList;
}

void freeFrame(Frame* f, void (*between)()) {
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
