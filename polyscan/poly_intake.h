#pragma once
#include <vector>
#include <cstdint>

#include "runtime/object.h"
#include "scene/packet.h"
#include "scene/poly_list.h"

struct Frame;

// What the edges of one polygon list still need once the list is gone.
struct PolyListInfo : Object {
  uint16_t flags;         // the list's flags (PL_MARK)
  AttrList* attrList;     // one reference each
  VertList* vertList;     // in 16.16 raster coordinates
  HomArray* facetArray;   // or null
  int32_t idOffset;       // global id of the list's polygon id 0
};

PolyListInfo* newPolyListInfo();
void freePolyListInfo(Object* info);

// One edge filed under its first scan line (a record of the Y-sort list).
struct EdgeEntry {
  PolyListInfo* info;  // one reference
  int16_t polyID;
  int16_t attrIndex;
  uint16_t vertA;      // ends in polygon order
  uint16_t vertB;
  int32_t line;        // the line it is filed under
};

// Remembers the vertex list mapped last, so that polygon lists sharing one
// vertex list do not map it twice.
struct IntakeState {
  VertList* lastMapped = nullptr;  // one reference, or null
  std::vector<int32_t> wideY;      // y of the list being mapped, for rasters of more than 32768 rows
};
void freePolyIntake(IntakeState* intake);

// The polygon-list action (argument: the Frame): maps the list to the raster
// and files its edges.
int addPolyListYSL(PolyList* list, Stream* dst, const PacketHeader* header, void* frame);
int addSimPolysYSL(PolyList* list, Stream* dst, const PacketHeader* header, void* frame);
int addIndPolysYSL(PolyList* list, Stream* dst, const PacketHeader* header, void* frame);
