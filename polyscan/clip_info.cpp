/*
 * Decodes a clipping record from the scene stream and derives from it the scales and offsets that
 * take raster positions back to eye space. A packet is length-checked, decoded into a new ClipInfo
 * and then either installed in the frame's skeleton or dropped, depending on the skeleton's
 * clipReplace. Installing a record recomputes the skeleton's EyeMap from it, using the size of the
 * output and, if there is one, the ViewPort, so both must be set up before that step.
 */
#include "polyscan/clip_info.h"

#include <cmath>

#include "polyscan/frame.h"
#include "polyscan/output_desc.h"
#include "polyscan/skeleton.h"
#include "polyscan/view_port.h"
#include "runtime/error.h"
#include "runtime/memory.h"
#include "scene/stream_bytes.h"

ClipInfo* newClipInfo() { return newObjectOf<ClipInfo>(freeClipInfo); }

void freeClipInfo(Object* clipInfo) { freeObject(clipInfo); }

// The nonzero projection makes processClipInfo take its perspective branch.
void setDefaultClipInfo(ClipInfo* ci, float screenxsize, float screenysize) {
  ci->projection = 2.0f;
  ci->screenxsize = screenxsize;
  ci->screenysize = screenysize;
  ci->xScale = 1.5f;
  ci->yScale = 2.0f;
  ci->zScale = -12682801.0f;
  ci->xOffset = 0.0f;
  ci->yOffset = 0.0f;
  ci->zOffset = 33029.12890625f;
  ci->texScale = 384.0f;
  setIdentity(ci->viewMatrix);
}

ClipInfo* getClipInfoPac(Stream* src) {
  uint8_t b[ci_at::size];
  if (fetchItem(src, b, ci_at::size) != 0) return nullptr;  // the stream said why
  ClipInfo* ci = newClipInfo();
  ci->projection = le::loadF32(b, ci_at::projection);
  ci->screenxsize = le::loadF32(b, ci_at::screenxsize);
  ci->screenysize = le::loadF32(b, ci_at::screenysize);
  ci->xScale = le::loadF32(b, ci_at::xScale);
  ci->yScale = le::loadF32(b, ci_at::yScale);
  ci->zScale = le::loadF32(b, ci_at::zScale);
  ci->xOffset = le::loadF32(b, ci_at::xOffset);
  ci->yOffset = le::loadF32(b, ci_at::yOffset);
  ci->zOffset = le::loadF32(b, ci_at::zOffset);
  ci->texScale = le::loadF32(b, ci_at::texScale);
  // The matrix is stored row by row, four bytes an element: [1][2] lies 24 bytes after its start.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) ci->viewMatrix[i][j] = le::loadF32(b, ci_at::viewMatrix + 16 * i + 4 * j);
  return ci;
}

void encodeClipInfo(const ClipInfo* ci, uint8_t b[ci_at::size]) {
  // getClipInfoPac takes nothing from the bytes before projection, so they are written as zeros.
  for (uint32_t k = 0; k < ci_at::projection; ++k) b[k] = 0;
  le::storeF32(b, ci_at::projection, ci->projection);
  le::storeF32(b, ci_at::screenxsize, ci->screenxsize);
  le::storeF32(b, ci_at::screenysize, ci->screenysize);
  le::storeF32(b, ci_at::xScale, ci->xScale);
  le::storeF32(b, ci_at::yScale, ci->yScale);
  le::storeF32(b, ci_at::zScale, ci->zScale);
  le::storeF32(b, ci_at::xOffset, ci->xOffset);
  le::storeF32(b, ci_at::yOffset, ci->yOffset);
  le::storeF32(b, ci_at::zOffset, ci->zOffset);
  le::storeF32(b, ci_at::texScale, ci->texScale);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) le::storeF32(b, ci_at::viewMatrix + 16 * i + 4 * j, ci->viewMatrix[i][j]);
}

namespace {
// The body must be read whole; a longer one has bytes this record does not
// know, which are passed over.
ClipInfo* readClipInfoBody(Stream* src, const PacketHeader* header) {
  // Checked before reading, because getClipInfoPac fetches the full size and would run past the
  // end of a shorter body.
  if (header->numBytes < ci_at::size) {
    Error("setupClipInfo: packet body of %lu bytes, %lu expected\n",
          static_cast<unsigned long>(header->numBytes), static_cast<unsigned long>(ci_at::size));
    return nullptr;
  }
  ClipInfo* ci = getClipInfoPac(src);
  if (ci == nullptr) {
    Error("setupClipInfo: cannot read the clipping information\n");
    return nullptr;
  }
  if (header->numBytes > ci_at::size && skipItem(src, header->numBytes - ci_at::size) != 0) {
    Error("setupClipInfo: cannot read the clipping information\n");
    // No reference has been taken yet, so the record is freed directly.
    freeClipInfo(ci);
    return nullptr;
  }
  return ci;
}
}  // namespace

void installClipInfo(Skeleton* s, ClipInfo* ci) {
  // Taken before the old record is released: if ci is already the current one, releasing first
  // could drop its last reference.
  takeRef(ci);
  if (s->clipInfo != nullptr) releaseRef(s->clipInfo);
  s->clipInfo = ci;
  processClipInfo(s);
}

int setupClipInfo(Stream* src, Stream*, const PacketHeader* header, void* frame) {
  Skeleton* s = static_cast<Frame*>(frame)->skeleton;
  // The body is read even when the record will be dropped, so that the stream moves past it.
  ClipInfo* ci = readClipInfoBody(src, header);
  if (ci == nullptr) return 1;
  if (s->clipReplace == 1) {
    installClipInfo(s, ci);
  } else {
    freeClipInfo(ci);  // after the first polygon list the frame's mapping is fixed
  }
  return 0;
}

void processClipInfo(Skeleton* s) {
  ClipInfo* ci = s->clipInfo;
  EyeMap& e = s->eye;
  const float w2 = static_cast<float>(s->outputDesc->width) / 2.0f;
  const float h2 = static_cast<float>(s->outputDesc->height) / 2.0f;
  // Parallel: eye = raster * scale + offset, with raster and offset in 16.16. At width 640, xScale
  // 1.5 and xOffset 0, the scale is 1/480 and the offset about -43690.67, so the middle column,
  // 320 * 65536, maps to 0.
  if (ci->projection == 0.0f) {
    e.eyeXScale = 1.0f / (ci->xScale * w2);
    e.eyeXOffset = -(ci->xOffset + 1.0f) * 65536.0f / ci->xScale;
    e.eyeYScale = 1.0f / (ci->yScale * h2);
    e.eyeYOffset = -(ci->yOffset + 1.0f) * 65536.0f / ci->yScale;
    e.eyeZScale = 1.0f / ci->zScale;
    e.eyeZOffset = -ci->zOffset * 65536.0f / ci->zScale;
  } else {
    // Perspective: the offsets are in pixels and are subtracted before scaling. Width 640 with
    // xOffset 0 gives 320, the middle column.
    e.eyeXScale = 1.0f / (ci->xScale * w2);
    e.eyeYScale = 1.0f / (ci->yScale * h2);
    e.eyeZScale = ci->zScale;
    e.eyeZOffset = ci->zOffset;
    e.eyeXOffset = ci->xOffset + w2;
    e.eyeYOffset = ci->yOffset + h2;
    e.texDepthScale = 1.0f / (ci->texScale * 128.0f);
  }
  float (*m)[4] = ci->viewMatrix;
  const float sum = m[0][0] * m[0][0] + m[0][1] * m[0][1] + m[0][2] * m[0][2];
  // The first row's length scales all three rows, which gives unit rows only if they are equally
  // long. Done in place; processing the record again finds length 1 and changes nothing beyond
  // rounding.
  const float f = 1.0f / std::sqrt(sum);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] *= f;
  // A raster moved down by the filter type's shift maps back to the same
  // eye positions.
  // The tallest rasters count y in units of less than 1 / 65536 row (the
  // ViewPort's yStep a row): scale and offset take raster y in those units.
  if (const Fix1616 unit = s->viewPort != nullptr ? s->viewPort->yStep : kOne1616; unit != kOne1616) {
    // A yStep of 16384 gives k = 4. The perspective offset is itself a raster y, so it shrinks by
    // k; the parallel one is in eye units and stays.
    const float k = static_cast<float>(kOne1616 / unit);
    e.eyeYScale *= k;
    if (ci->projection != 0.0f) e.eyeYOffset /= k;
  }
  // A tall raster's y counts from its origin row (the ViewPort's): the
  // offsets carry the origin back.
  if (const int32_t origin = s->viewPort != nullptr ? s->viewPort->yOrigin : 0; origin != 0) {
    if (ci->projection == 0.0f) {
      // This offset is added after scaling, so the origin goes through eyeYScale, which must
      // already hold the unit correction above.
      e.eyeYOffset += static_cast<float>(origin) * 65536.0f * e.eyeYScale;
    } else {
      e.eyeYOffset -= static_cast<float>(origin);
    }
  }
  // The shift is 16.16: 32768 moves the perspective offset by half a row.
  const Fix1616 shift = rasterYShift(s->outputDesc);
  if (shift != 0) {
    if (ci->projection == 0.0f) {
      e.eyeYOffset += static_cast<float>(shift) * e.eyeYScale;
    } else {
      e.eyeYOffset -= static_cast<float>(shift) / 65536.0f;
    }
  }
}
