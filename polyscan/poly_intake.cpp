#include "polyscan/poly_intake.h"

#include <cstring>

#include "polyscan/frame.h"
#include "polyscan/output_desc.h"
#include "polyscan/pen.h"
#include "polyscan/poly_id.h"
#include "polyscan/skeleton.h"
#include "polyscan/view_port.h"
#include "polyscan/y_sort_list.h"
#include "runtime/error.h"
#include "runtime/memory.h"
#include "scene/stream_bytes.h"

namespace {
void release(Object* object) {
  if (object != nullptr) releaseRef(object);
}

// Frees a list handed over with count 0.
void dropList(PolyList* list) { Ref<PolyList> last(list); }

// A clipped list lies inside the view volume, device x and y within -1..1;
// vertices somewhat past the raster are still taken (edges above it start
// on its top line, spans are cut at its sides). A vertex so far out that
// two raster positions of the list could differ by 32767 pixels or more is
// no clipped vertex: the edges and spans take such differences in 16.16.
bool insideViewVolume(const VertList* vl, const Skeleton* s) {
  constexpr double kReach = 32766.0;  // pixels that any 16.16 difference may span
  const double w = s->outputDesc->width, h = s->outputDesc->height;
  const double mx = w < kReach ? (kReach - w) / 2.0 : 0.0, my = h < kReach ? (kReach - h) / 2.0 : 0.0;
  const size_t row = static_cast<size_t>(vl->numVars) * static_cast<size_t>(vl->varSize);
  for (int32_t i = 0; i < vl->numVerts; ++i) {
    const double x = le::loadF32(vl->data + i * row), y = le::loadF32(vl->data + i * row + 4);
    const double rx = (x + 1.0) * (w / 2.0), ry = (y + 1.0) * (h / 2.0);
    if (!(rx >= -mx && rx <= w + mx && ry >= -my && ry <= h + my)) {
      Error("addPolyListYSL: vertex %d at (%g, %g) lies outside the view volume of a clipped list\n",
            static_cast<int>(i), x, y);
      return false;
    }
  }
  return true;
}

// Float form for the mapping, then back to 16.16; once per vertex list. A
// list outside the view volume stays in float form, unmapped: every polygon
// list that shares it is refused the same way.
int mapVertList(IntakeState& intake, VertList* vl, const Skeleton* s) {
  if (vl == intake.lastMapped) return 0;
  bool mapped = false;
  if (convVertList(vl, VL_FLOAT) == 0) {
    if (!insideViewVolume(vl, s)) return 1;
    screenScale(vl, s);
    mapped = true;
  }
  const int32_t origin = s->viewPort->yOrigin;
  const int64_t unit = s->viewPort->yStep;
  if ((origin != 0 || unit != kOne1616) && mapped && vl->varType == VL_FLOAT && vl->varSize == 4) {
    // Rows past 32767 do not fit 16.16: y becomes y - origin, taken from
    // the mapped float as it is (exact in double) so that it stands for the
    // same position as the 16.16 of y would. Taller rasters hold y in their
    // own unit, truncated the same way.
    const size_t row = static_cast<size_t>(vl->numVars) * 4;
    intake.wideY.resize(static_cast<size_t>(vl->numVerts));
    for (int32_t i = 0; i < vl->numVerts; ++i) {
      const double y = le::loadF32(vl->data + i * row + 4);
      intake.wideY[i] = static_cast<int32_t>(static_cast<int64_t>(y * static_cast<double>(unit)) - origin * unit);
    }
    convVertList(vl, VL_FIXED);
    if (vl->varType == VL_FIXED)
      for (int32_t i = 0; i < vl->numVerts; ++i) std::memcpy(vl->data + i * row + 4, &intake.wideY[i], 4);
  } else {
    convVertList(vl, VL_FIXED);
  }
  if (vl->varType != VL_FIXED || vl->varSize != 4) {
    Error("addPolyListYSL: vertex list not in 16.16 form (type %d, %d bytes)\n", vl->varType, vl->varSize);
    return 1;
  }
  takeRef(vl);
  release(intake.lastMapped);
  intake.lastMapped = vl;
  return 0;
}

int32_t vertY(const VertList* vl, int v) {
  int32_t y;
  std::memcpy(&y, vl->data + (static_cast<size_t>(v) * vl->numVars + 1) * sizeof y, sizeof y);
  return y;
}

// Vertex numbers of edge k of a polygon.
struct EdgeEnds {
  int32_t a, b;
};
EdgeEnds simpleEnds(const PolyList*, const PolyRec& p, int k) { return {p.firstVert + k, p.firstVert + k + 1}; }
EdgeEnds indexEnds(const PolyList* list, const PolyRec& p, int k) {
  const auto* il = static_cast<const IndexPolys*>(list);
  return {il->vertNums[p.firstVert + k], il->vertNums[p.firstVert + k + 1]};
}

// A damaged list must not make the intake read outside its arrays: the
// polygon is dropped whole, so that no edge of it lacks its partner.
bool polyInRange(const PolyList* list, const PolyRec& p, bool indexed, const char* who) {
  const int32_t last = int32_t{p.firstVert} + p.vertCnt - 1;
  if (indexed) {
    const auto* il = static_cast<const IndexPolys*>(list);
    if (p.firstVert < 0 || last >= il->numVertNums) {
      Error("%s: polygon %d uses vertex numbers %d to %d of %d\n", who, p.polyID, p.firstVert, last,
            il->numVertNums);
      return false;
    }
    for (int32_t i = p.firstVert; i <= last; ++i) {
      if (il->vertNums[i] < 0 || il->vertNums[i] >= list->vertList->numVerts) {
        Error("%s: polygon %d names vertex %d of %d\n", who, p.polyID, il->vertNums[i], list->vertList->numVerts);
        return false;
      }
    }
    return true;
  }
  if (p.firstVert < 0 || last >= list->vertList->numVerts) {
    Error("%s: polygon %d uses vertices %d to %d of %d\n", who, p.polyID, p.firstVert, last,
          list->vertList->numVerts);
    return false;
  }
  return true;
}

int filePolys(PolyList* list, Frame* f, bool indexed) {
  Skeleton* s = f->skeleton;
  const char* who = indexed ? "addIndPolysYSL" : "addSimPolysYSL";
  Ref<PolyList> hold(list);
  Ref<PolyListInfo> info(newPolyListInfo());
  info->flags = list->flags;
  info->attrList = list->attrList;
  info->vertList = list->vertList;
  info->facetArray = list->facetArray;
  for (Object* o : {static_cast<Object*>(list->attrList), static_cast<Object*>(list->vertList),
                    static_cast<Object*>(list->facetArray)})
    if (o != nullptr) takeRef(o);
  info->idOffset = list->idOffset;

  const VertList* vl = list->vertList;
  // Edges reaching above the raster start on its top line, positioned there;
  // edges wholly at or below line 0 never become active.
  const int64_t origin = s->viewPort->yOrigin, unit = s->viewPort->yStep;
  const int64_t top = (int64_t{s->outputDesc->height} - origin) * unit, bottom = -origin * unit;
  for (int i = 0; i < list->numPolys; ++i) {
    const PolyRec& p = list->polys[i];
    const int edges = p.vertCnt - 1;
    if (edges < 3) continue;
    if (!polyInRange(list, p, indexed, who)) continue;
    for (int k = 0; k < edges; ++k) {
      const EdgeEnds ends = indexed ? indexEnds(list, p, k) : simpleEnds(list, p, k);
      const int32_t ya = vertY(vl, ends.a);
      const int32_t yb = vertY(vl, ends.b);
      if (ya == yb && (ya & (unit - 1)) == 0) continue;  // horizontal on a scan line
      int64_t yTop = ya > yb ? ya : yb;
      if (yTop <= bottom) continue;
      if (yTop > top) yTop = top;
      const EdgeEntry entry{info.get(), p.polyID, p.attrIndex, static_cast<uint16_t>(ends.a),
                            static_cast<uint16_t>(ends.b), 0};
      // Only a raster without lines has no bucket for it.
      if (AddToYList(s->ySortList, entry, static_cast<Fix1616>(yTop)) == 0) takeRef(info.get());
    }
  }
  return 0;
}
}  // namespace

PolyListInfo* newPolyListInfo() { return newObjectOf<PolyListInfo>(freePolyListInfo); }

void freePolyListInfo(Object* object) {
  auto* info = static_cast<PolyListInfo*>(object);
  release(info->attrList);
  release(info->vertList);
  release(info->facetArray);
  freeBytes(info);
}

void freePolyIntake(IntakeState* intake) {
  release(intake->lastMapped);
  intake->lastMapped = nullptr;
}

int addPolyListYSL(PolyList* list, Stream* dst, const PacketHeader* header, void* argument) {
  auto* f = static_cast<Frame*>(argument);
  Skeleton* s = f->skeleton;
  s->clipReplace = 0;
  bumpGlobalPolyID(&f->polyID, list->numIDs);
  if (list->numPolys == 0) {
    dropList(list);
    return 0;
  }
  list->idOffset = getCurrPolyIdOffset(&f->polyID);
  if ((list->flags & PL_CLIPPED) == 0) {
    Error("addPolyListYSL: polyList is not CLIPPED!\n");
    dropList(list);
    return 0;
  }
  list->auxFloat = static_cast<float>(s->outputDesc->height - 1);
  VertList* vl = list->vertList;
  if (vl == nullptr) {
    Error("addPolyListYSL: polygon list without a vertex list\n");
    dropList(list);
    return 0;
  }
  if (vl->numVars < 2) pickPEMgr(&f->pools.pen, vl->numVars);  // reports and ends the program
  if (mapVertList(f->intake, vl, s) != 0) {
    dropList(list);
    return 0;
  }
  Ref<PolyList> hold(list);
  if (list->plType == PL_INDEX) return addIndPolysYSL(list, dst, header, f);
  return addSimPolysYSL(list, dst, header, f);
}

int addSimPolysYSL(PolyList* list, Stream*, const PacketHeader*, void* frame) {
  return filePolys(list, static_cast<Frame*>(frame), false);
}

int addIndPolysYSL(PolyList* list, Stream*, const PacketHeader*, void* frame) {
  return filePolys(list, static_cast<Frame*>(frame), true);
}
