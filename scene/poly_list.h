#pragma once
#include <cstdint>

#include "runtime/object.h"
#include "scene/attr_list.h"
#include "scene/hom_array.h"
#include "scene/vert_list.h"

// One polygon: a closed run of vertCnt vertex entries (the last repeats the
// first, so a triangle has 4). firstVert is the first vertex (SimplePolys) or
// the position of the first entry in vertNums (IndexPolys).
struct PolyRec {
  int16_t polyID;     // relative to the list's idOffset
  int16_t attrIndex;  // <= -2 points into the facet array
  int16_t vertCnt;
  int16_t firstVert;
};
inline constexpr uint32_t kPolyRecBytes = 8;
namespace poly_at {
inline constexpr int polyID = 0, attrIndex = 2, vertCnt = 4, firstVert = 6;
}

inline constexpr int16_t PL_SIMPLE = 0;
inline constexpr int16_t PL_INDEX = 1;

inline constexpr uint16_t PL_BAKED = 0x08;    // shaded by the pre-shader: not again
inline constexpr uint16_t PL_CLIPPED = 0x40;  // required by the renderer
inline constexpr uint16_t PL_MARK = 0x100;    // carried onto edges; not shaded

// A set of polygons over one vertex list, shaded with one attribute list
// and, optionally, one facet array. Freeing it releases all three.
struct PolyList : Object {
  int16_t plType;
  uint16_t flags;        // bits other than the PL_ ones are carried
  AttrList* attrList;    // counted references once bound
  VertList* vertList;
  int16_t numPolys;
  int16_t numIDs;
  int32_t idOffset;      // set by the renderer at intake
  float auxFloat;        // carried from file to file
  HomArray* facetArray;  // counted reference or null
  PolyRec* polys;        // null when numPolys is 0
};

struct SimplePolys : PolyList {};

struct IndexPolys : PolyList {
  int16_t numVertNums;
  int16_t* vertNums;     // null when numVertNums is 0
};

SimplePolys* newSimplePolys(int16_t numPolys, int16_t numIDs, uint16_t flags);
void freeSimplePolys(Object* list);
IndexPolys* newIndexPolys(int16_t numPolys, int16_t numVertNums, int16_t numIDs, uint16_t flags);
void freeIndexPolys(Object* list);

// Takes a reference to each list; facetArray may be null. 0 or 1.
int bindListsToPL(PolyList* list, AttrList* attrList, VertList* vertList, HomArray* facetArray);
