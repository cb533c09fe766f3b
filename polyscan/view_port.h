#pragma once
#include "runtime/object.h"
#include "scene/fix_point.h"

struct OutputDesc;

// The raster extent and the scan loop's steps, in 16.16.
struct ViewPort : Object {
  Fix1616 xMin, yMin;
  Fix1616 xMax, yMax;  // W and H (internal height) in pixels
  Fix1616 yStep;       // distance between scan lines: one row in raster y units (rasterYStep)
  Fix1616 yUnit;       // scale of an entering edge's distance to its first line
  Fix1616 spare1, spare2;
  int32_t yOrigin;     // the row that y 0 stands for (rasterYOrigin)
};

ViewPort* newViewPort();
void initViewPort(ViewPort* vp, const OutputDesc* od);

struct Skeleton;
struct VertList;

// Device to raster coordinates: slots 0 and 1 of every vertex of a list in
// float form; x -1 maps to 0 and +1 to W, y -1 to 0 and +1 to H.
void screenScale(VertList* vl, const Skeleton* skeleton);
