/*
 * Creates, frees and binds the two kinds of polygon list in memory. Both constructors refuse
 * negative counts, then share initPolyList for the common fields; both free methods share
 * releaseBound before they give back their own memory. A new list has no bound lists until
 * bindListsToPL gives it counted references, which the free methods later release.
 */
#include "scene/poly_list.h"

#include "runtime/error.h"
#include "runtime/memory.h"

namespace {
void initPolyList(PolyList* list, int16_t plType, int16_t numPolys, int16_t numIDs, uint16_t flags) {
  list->plType = plType;
  list->flags = flags;
  list->numPolys = numPolys;
  list->numIDs = numIDs;
  // Only the space is set up here; the caller fills in the records. An empty list gets no array.
  if (numPolys > 0) list->polys = static_cast<PolyRec*>(getBytes(uint32_t(numPolys) * sizeof(PolyRec)));
}

// Facet array, vertex list, attribute list: each is freed at count zero.
void releaseBound(PolyList* list) {
  if (list->facetArray != nullptr) releaseRef(list->facetArray);
  if (list->vertList != nullptr) releaseRef(list->vertList);
  if (list->attrList != nullptr) releaseRef(list->attrList);
  freeBytes(list->polys);
}
}  // namespace

SimplePolys* newSimplePolys(int16_t numPolys, int16_t numIDs, uint16_t flags) {
  if (numPolys < 0) {
    Error("newSimplePolys: illegal numPolys (%d)\n", numPolys);
    return nullptr;
  }
  // The free method travels with the object, so code that holds only a PolyList can free either
  // kind through freeMth.
  SimplePolys* list = newObjectOf<SimplePolys>(freeSimplePolys);
  initPolyList(list, PL_SIMPLE, numPolys, numIDs, flags);
  return list;
}

void freeSimplePolys(Object* object) {
  auto* list = static_cast<SimplePolys*>(object);
  releaseBound(list);
  freeBytes(list);
}

IndexPolys* newIndexPolys(int16_t numPolys, int16_t numVertNums, int16_t numIDs, uint16_t flags) {
  if (numPolys < 0) {
    Error("newIndexPolys: illegal numPolys (%d)\n", numPolys);
    return nullptr;
  }
  if (numVertNums < 0) {
    Error("newIndexPolys: illegal numVertNums (%d)\n", numVertNums);
    return nullptr;
  }
  IndexPolys* list = newObjectOf<IndexPolys>(freeIndexPolys);
  initPolyList(list, PL_INDEX, numPolys, numIDs, flags);
  list->numVertNums = numVertNums;
  // Two bytes for each vertex number; all polygons of the list share this one array.
  if (numVertNums > 0) list->vertNums = static_cast<int16_t*>(getBytes(uint32_t(numVertNums) * 2));
  return list;
}

void freeIndexPolys(Object* object) {
  auto* list = static_cast<IndexPolys*>(object);
  releaseBound(list);
  freeBytes(list->vertNums);
  freeBytes(list);
}

// Both required lists are checked before any count changes, so a refused call leaves the list and
// its old bindings untouched.
int bindListsToPL(PolyList* list, AttrList* attrList, VertList* vertList, HomArray* facetArray) {
  if (attrList == nullptr) {
    Error("bindListsToPL: NULL attribute list\n");
    return 1;
  }
  if (vertList == nullptr) {
    Error("bindListsToPL: NULL vertex list\n");
    return 1;
  }
  // New references are taken before the old ones are released. If the same attribute list is bound
  // again and this list holds its only reference, the count goes 1, 2, 1; the other order would
  // reach zero and free it while still needed.
  takeRef(attrList);
  takeRef(vertList);
  if (facetArray != nullptr) takeRef(facetArray);
  // A list bound twice lets go of what it held.
  if (list->attrList != nullptr) releaseRef(list->attrList);
  if (list->vertList != nullptr) releaseRef(list->vertList);
  if (list->facetArray != nullptr) releaseRef(list->facetArray);
  list->attrList = attrList;
  list->vertList = vertList;
  list->facetArray = facetArray;
  return 0;
}
