/*
 * Creates and frees the scan-conversion state of a frame, holding a reference to each part it
 * builds.
 */
#include "polyscan/skeleton.h"

#include "polyscan/band.h"
#include "polyscan/clip_info.h"
#include "polyscan/output_desc.h"
#include "polyscan/view_port.h"
#include "polyscan/y_sort_list.h"
#include "runtime/memory.h"
#include "scene/rt_light_list.h"

namespace {
template <class T>
T* held(T* object) {
  takeRef(object);
  return object;
}
// Accepts null, as the light list and clip info may be absent.
template <class T>
void drop(T*& object) {
  if (object != nullptr) releaseRef(object);
  object = nullptr;
}
}  // namespace

Skeleton* newSkeleton(OutputDesc* od, RenderPools* pools) {
  Skeleton* s = newObjectOf<Skeleton>(freeSkeleton);
  s->activeBand = held(newBand(pools));
  s->enterBand = held(newBand(pools));
  s->viewPort = held(newViewPort());
  // Must precede the Y-sort list's set-up, which reads yStep and yOrigin from the view port.
  initViewPort(s->viewPort, od);
  s->ySortList = held(newYSortList(od->height));
  initYSortList(s->ySortList, s->viewPort->yStep);
  s->ySortList->yOrigin = s->viewPort->yOrigin;
  // Stored without taking a reference, so the descriptor must outlive the skeleton.
  s->outputDesc = od;
  s->lineCnt = od->height - 1;
  s->clipReplace = 1;
  return s;
}

void freeSkeleton(Object* object) {
  auto* s = static_cast<Skeleton*>(object);
  drop(s->activeBand);
  drop(s->enterBand);
  drop(s->viewPort);
  drop(s->ySortList);
  drop(s->rtLightList);
  drop(s->clipInfo);
  freeBytes(s);
}
