#pragma once
#include <cstdint>

#include "runtime/object.h"
#include "shading/eye_map.h"
#include "scene/fix_point.h"

struct Band;
struct ClipInfo;
struct OutputDesc;
struct RenderPools;
struct RTLightList;
struct ViewPort;
struct YSortList;

// The scan-conversion state of one frame.
struct Skeleton : Object {
  ViewPort* viewPort;     // one reference each
  YSortList* ySortList;
  Band* activeBand;       // all active edges, sorted by x
  Band* enterBand;        // edges entering on the current line
  int32_t lineCnt;        // index of the current scan line; counts down
  Fix1616 curY;           // y of the current scan line
  RTLightList* rtLightList;  // one reference, or null
  int16_t clipReplace;    // 1 until the first polygon list: ClipInfo packets replace the current one
  ClipInfo* clipInfo;     // one reference, or null
  EyeMap eye;
  OutputDesc* outputDesc;
  void (*checkIntr)();    // polled once per scan line, or null
};

// Bands, view port and Y-sort list for the descriptor's internal height.
Skeleton* newSkeleton(OutputDesc* od, RenderPools* pools);
void freeSkeleton(Object* skeleton);
