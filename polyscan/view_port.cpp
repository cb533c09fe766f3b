/*
 * Sets up the raster extent and scan line spacing for an output and moves vertices from device to
 * raster coordinates. Both halves take the line spacing from rasterYStep, so vertices and scan
 * lines share one vertical scale.
 */
#include "polyscan/view_port.h"

#include <cstddef>
#include <cstring>

#include "polyscan/output_desc.h"
#include "polyscan/skeleton.h"
#include "scene/vert_list.h"

ViewPort* newViewPort() { return newObjectOf<ViewPort>(); }

void initViewPort(ViewPort* vp, const OutputDesc* od) {
  vp->xMin = 0;
  vp->yMin = 0;
  vp->xMax = static_cast<Fix1616>(od->width) * kOne1616;
  vp->yOrigin = rasterYOrigin(od);
  vp->yStep = rasterYStep(od);
  // The origin row is taken off first: height 100, yOrigin 40 and a step of 65536 give 60 << 16.
  vp->yMax = static_cast<Fix1616>(od->height - vp->yOrigin) * vp->yStep;
  vp->yUnit = kOne1616;
  vp->spare1 = kOne1616;
  vp->spare2 = kOne1616;
}

void screenScale(VertList* vl, const Skeleton* s) {
  const float w2 = static_cast<float>(s->outputDesc->width) / 2.0f;
  const float h2 = static_cast<float>(s->outputDesc->height) / 2.0f;
  // Scan line j then samples height j + 1/2 of the raster (exact in float).
  const float shift = static_cast<float>(rasterYShift(s->outputDesc)) / static_cast<float>(rasterYStep(s->outputDesc));
  const size_t row = static_cast<size_t>(vl->numVars) * static_cast<size_t>(vl->varSize);
  uint8_t* v = vl->data;
  for (int32_t i = 0; i < vl->numVerts; ++i, v += row) {
    float x, y;
    // Copying the bytes out and back avoids any demand on the alignment of the vertex data.
    std::memcpy(&x, v, sizeof x);
    std::memcpy(&y, v + sizeof x, sizeof y);
    x = x * w2 + w2;
    y = y * h2 + h2;
    if (shift != 0.0f) y -= shift;
    std::memcpy(v, &x, sizeof x);
    std::memcpy(v + sizeof x, &y, sizeof y);
  }
}
