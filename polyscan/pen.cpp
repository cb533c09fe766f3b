/*
 * Turns filed polygon edges into PENs, which hold an edge's values for the scan lines it crosses,
 * and fills spans from pairs of them. Two rows of values follow each PEN, found through curOff and
 * stepOff: peysm2PE copies the two vertices there, and enterPEN turns them in place into the
 * values on the current line and their change per line. spanPEN reads both rows of a left and a
 * right PEN. The counted flag of the pools decides whether references to shaders and list
 * information are taken and released here.
 */
#include "polyscan/pen.h"

#include <cstring>
#include <utility>

#include "polyscan/band.h"
#include "polyscan/output_desc.h"
#include "polyscan/frame.h"
#include "polyscan/poly_intake.h"
#include "polyscan/polyscan_exit.h"
#include "polyscan/skeleton.h"
#include "shading/span.h"
#include "scene/trunc_float.h"
#include "polyscan/view_port.h"
#include "polyscan/y_sort_list.h"
#include "runtime/error.h"
#include "runtime/exit.h"
#include "scene/attr_list.h"
#include "shading/mul_fix1616.h"
#include "shading/num_shader_vars.h"
#include "shading/shade_span.h"
#include "shading/shader.h"
#include "shading/shader_copies.h"

// Only stores the block counts; pickPEMgr passes them on when it makes a manager, so they must be
// set before the first pick.
void initPEMgrs(PENPools* pools, int32_t firstCount, int32_t nextCount) {
  PENPools& p = *pools;
  p.firstCount = firstCount;
  p.nextCount = nextCount;
}

void pickPEMgr(PENPools* pools, int n) {
  if (n < kMinPENVars || n > kMaxPENVars) {
    Error("pickPEMgr: unsupported number variables (%d)\n", n);
    ourExit(kBadSpanExit);
  }
  PENPools& p = *pools;
  // Item size depends on n, so each variable count gets its own manager, made at first use. With n
  // = 5 the two rows add 2 * 5 * 4 = 40 bytes to the PEN.
  if (p.mgrs[n] == nullptr) {
    const auto size = static_cast<int32_t>(sizeof(PEN) + 2 * n * sizeof(Fix1616));
    p.mgrs[n] = newBlockMgr(size, p.firstCount, p.nextCount);
  }
  p.PENMgr = p.mgrs[n];
}

void freePEMgrs(PENPools* pools) {
  PENPools& p = *pools;
  for (BlockMgr*& mgr : p.mgrs) {
    if (mgr != nullptr) freeBlockMgr(mgr);
    mgr = nullptr;
  }
  // PENMgr only aliases one of the managers just freed, so it is cleared and not freed again.
  p.PENMgr = nullptr;
}

namespace {
// The 14 bytes after the kind field of a facet entry, as far as the entry
// holds them.
void copyFacet(const HomArray* fa, int index, int16_t facet[7]) {
  for (int i = 0; i < 7; ++i) facet[i] = 0;
  if (fa == nullptr || index < 0 || index >= fa->numEntries) return;
  const uint8_t* e = HAEntryPtr(fa, index);
  // An entry of 12 bytes fills facet[0] to facet[3]; the rest keep the zeros set above.
  for (int i = 0; i < 7 && 4 + 2 * i + 2 <= fa->entrySize; ++i) facet[i] = le::loadI16(e, 4 + 2 * i);
}

// The edge's shader: one reference, or for a band's edges the band's copy.
Shader* shaderOf(Frame* f, const PolyListInfo* info, int16_t attrIndex) {
  Attribute* attr = info->attrList != nullptr ? getAttrByIndex(info->attrList, info->facetArray, attrIndex)
                                               : nullptr;
  if (attr != nullptr && attr->attrType == ATTR_SHADER) {
    // Without counting no reference is taken here, and freePEN tests the same flag so that the two
    // stay balanced.
    if (!f->pools.counted) return shaderCopyOf(&f->shade, static_cast<Shader*>(attr));
    takeRef(attr);
    return static_cast<Shader*>(attr);
  }
  // A band steps the edges above its rows too; the band whose rows the edge
  // enters on reports it.
  if (f->skeleton->lineCnt <= f->reportTop) Error("peysm2PE: Illegal shader encountered; flat orange used\n");
  Shader* shader = getDefaultShader(&f->shade);
  if (f->pools.counted) takeRef(shader);
  return shader;
}

const Fix1616* vertexValues(const VertList* vl, int v) {
  // Needs the list in 4-byte 16.16 form. With 5 variables, vertex 3 starts at value 15.
  return reinterpret_cast<const Fix1616*>(vl->data) + static_cast<size_t>(v) * vl->numVars;
}
}  // namespace

void fetchEdgeEntry(const EdgeEntry* entry) {
  const VertList* vl = entry->info->vertList;
  __builtin_prefetch(vertexValues(vl, entry->vertA));
  __builtin_prefetch(vertexValues(vl, entry->vertB));
}

void peysm2PE(Frame* f, const EdgeEntry* entry) {
  PolyListInfo* info = entry->info;
  const VertList* vl = info->vertList;
  const int n = vl->numVars;
  RenderPools& pools = f->pools;
  pickPEMgr(&pools.pen, n);
  PEN* pen = takeItem<PEN>(pools.pen.PENMgr);
  pen->numVars = static_cast<int16_t>(n);
  pen->id = wrapAdd(info->idOffset, entry->polyID);
  if (entry->attrIndex <= -2) {
    // Indices from -2 down name facet entries: -2 is entry 0, -5 is entry 3.
    copyFacet(info->facetArray, -(entry->attrIndex + 2), pen->facet);
  } else {
    copyFacet(nullptr, 0, pen->facet);
  }
  pen->shader = shaderOf(f, info, entry->attrIndex);
  pen->flags = (info->flags & PL_MARK) ? PEN_MARKED : 0;
  pen->yBottom = 0;
  pen->curOff = 0;
  pen->stepOff = static_cast<int16_t>(n);
  std::memcpy(penValues(pen), vertexValues(vl, entry->vertA), n * sizeof(Fix1616));
  std::memcpy(penValues(pen) + n, vertexValues(vl, entry->vertB), n * sizeof(Fix1616));

  // This may be the last reference, and the vertex list can go with it, so it is released only
  // after the values are copied.
  if (pools.counted) releaseRef(info);
  enterPEN(f, pen);
}

void resolveEdgeAttrs(Frame* f) {
  YSortList* list = f->skeleton->ySortList;
  for (int32_t line = list->topLine; line >= 0; --line) {
    uint32_t from, n;
    bool reversed;
    lineEntries(list, line, &from, &n, &reversed);
    for (uint32_t i = 0; i < n; ++i) {
      // For a reversed line with n = 3 the offsets run 2, 1, 0.
      const EdgeEntry& entry = list->entries[from + (reversed ? n - 1 - i : i)];
      const PolyListInfo* info = entry.info;
      if (info->attrList != nullptr) getAttrByIndex(info->attrList, info->facetArray, entry.attrIndex);
    }
  }
}

void enterPEN(Frame* f, void* data) {
  Skeleton* s = f->skeleton;
  auto* pen = static_cast<PEN*>(data);
  ActiveEdge edge{0, 0, 0, pen->id, 0, s->lineCnt, pen};

  const int n = pen->numVars;
  const Fix1616 yA = penValues(pen)[1];
  const Fix1616 yB = penValues(pen)[n + 1];
  if (yA < yB) edge.flags |= ET_UPWARD;
  // Swapping the offsets makes the lower vertex the current row without moving any values.
  if (yA > yB) std::swap(pen->curOff, pen->stepOff);
  Fix1616* lower = penCur(pen);
  Fix1616* upper = penStep(pen);
  pen->yBottom = lower[1];
  edge.yBottom = pen->yBottom;
  const Fix1616 curY = s->curY;
  if (curY < pen->yBottom) {
    // Wholly between this line and the one above: never part of a span.
    edge.flags |= ET_ENDED;
    edge.x = lower[0];
    pushToBand(s->enterBand, edge);
    return;
  }
  const ViewPort* vp = s->viewPort;
  // An edge of a raster taller than 32768 rows may be longer than a 16.16
  // difference holds: its y extent is taken wide (the same values wherever
  // they fit).
  const int64_t dy = int64_t{upper[1]} - lower[1];
  // Negative because the steps run downwards while raster y grows upwards.
  const float inv = -1.0f / static_cast<float>(dy);
  const int64_t above = int64_t{upper[1]} - curY;
  const float d = static_cast<float>(above == static_cast<Fix1616>(above)
                                         ? int64_t{mulFix1616(static_cast<Fix1616>(above), vp->yUnit)}
                                         : above * vp->yUnit / kOne1616);
  // Values placed exactly on curY; the steps carry them down line by line.
  for (int k = 0; k < n; ++k) {
    if (k == 1) continue;
    // Both ends are read first: the step overwrites the upper row, and the placement below still
    // needs u.
    const Fix1616 l = lower[k];
    const Fix1616 u = upper[k];
    if (u == l) {
      upper[k] = 0;
      continue;
    }
    // Change per raster y unit going down. With yStep and yUnit at 65536, l = 0, u = 4.0, an edge
    // 2 lines tall and its top half a line above curY, r is -2, the step -2.0 and the placed value
    // 3.0.
    const float r = static_cast<float>(wrapSub(u, l)) * inv;
    // A step is one line, vp->yStep: 1 << 16, or less in the tallest rasters.
    upper[k] = dy > vp->yStep / 4 ? truncFloat(r * static_cast<float>(vp->yStep)) : 0;  // tiny dy would give huge steps
    lower[k] = truncFloat(static_cast<float>(u) + d * r);
  }
  // y is set directly, free of float rounding; the loop skipped it because dy and the distance
  // come from it.
  lower[1] = curY;
  upper[1] = -vp->yStep;

  if (pen->flags & PEN_MARKED) edge.flags |= ET_MARKED;
  if (pen->shader->colour[3] == 255) edge.flags |= ET_OPAQUE;
  edge.x = lower[0];
  edge.xStep = upper[0];
  pushToBand(s->enterBand, edge);
}

void freePEN(RenderPools* pools, void* data) {
  auto* pen = static_cast<PEN*>(data);
  if (pools->counted) releaseRef(pen->shader);
  // The PEN's own count finds its manager, since PENMgr may by now point at that of another count.
  giveItem(pools->pen.mgrs[pen->numVars], pen);
}

void spanPEN(Skeleton* s, OutputDesc*, Span* span, void* leftData, void* rightData) {
  const auto* left = static_cast<const PEN*>(leftData);
  const auto* right = static_cast<const PEN*>(rightData);
  const Fix1616* lc = penCur(left);
  const Fix1616* rc = penCur(right);
  const Fix1616* ls = penStep(left);
  const Fix1616* rs = penStep(right);
  const int fields = left->numVars;
  std::memset(span->start, 0, sizeof span->start);
  std::memset(span->delta, 0, sizeof span->delta);
  span->lastField = fields - 1;
  span->xl = lc[0];
  span->xr = rc[0];
  span->zRight = fields >= 5 ? rc[4] : 0;
  span->flags = 0;
  std::memcpy(span->facet, left->facet, sizeof span->facet);
  span->lStep = ls[0];
  span->rStep = rs[0];
  // An empty span, or one with x and y only, leaves with flags 0 and its shader untouched.
  if (!(span->xl < span->xr) || fields <= 2) return;

  span->flags = STEPS_PENDING;
  span->start[kVarX] = span->xl;
  // Deltas are whole differences from left to right, not divided by the width here.
  span->delta[kVarX] = wrapSub(span->xr, span->xl);
  span->start[kVarY] = static_cast<int32_t>(static_cast<uint32_t>(s->lineCnt - s->viewPort->yOrigin) *
                                            static_cast<uint32_t>(s->viewPort->yStep));
  const int32_t zl = fields >= 5 ? lc[4] : 0;
  span->start[kVarZ] = zl;
  span->delta[kVarZ] = wrapSub(span->zRight, zl);

  Shader* shader = span->shader;
  int32_t outFields = 0;
  if (getNumShaderVars_psh(shader->shaderID, &outFields) != 0) {
    Error("spanPEN: Illegal shader ID (%d)\n", shader->shaderID);
    ourExit(kBadSpanExit);
  }
  if (outFields < fields) {
    // Texture coordinates are the last two fields; vars 11 and 12 hold them
    // on the neighbouring line, for the footprint.
    for (int t = 0; t < 2; ++t) {
      const int f = fields - 2 + t;
      span->start[kVarU + t] = lc[f];
      span->delta[kVarU + t] = wrapSub(rc[f], lc[f]);
      // The step leads one line down, so subtracting it gives the value one line up.
      span->start[kVarFootU + t] = wrapSub(lc[f], ls[f]);
      span->delta[kVarFootU + t] = wrapSub(wrapSub(rc[f], rs[f]), span->start[kVarFootU + t]);
    }
  }
  // Runs last, so the hook finds the span's other fields already filled.
  if (shader->stuffSpan != nullptr) shader->stuffSpan(span, left, right);
}
