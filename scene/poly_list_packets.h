#pragma once
#include <cstdint>

#include "scene/packet.h"
#include "scene/poly_list.h"

// Polygon list packets: major 11 (SimplePolys: 94-byte header, records) and
// 12 (IndexPolys: 100-byte header, records, 16-bit vertex numbers).
namespace pl_at {
inline constexpr uint32_t plType = 8, flags = 10, reserved = 20, numPolys = 24, numIDs = 26, idOffset = 28,
                          auxFloat = 48, simpleHeader = 94, numVertNums = 94, indexHeader = 100;
}

// One body; the packet header already consumed. With the header, the body
// must hold exactly the list it announces.
SimplePolys* getSimplePolys(Stream* src, const PacketHeader* header = nullptr);
IndexPolys* getIndexPolys(Stream* src, const PacketHeader* header = nullptr);
int putSimplePolys(Stream* dst, const SimplePolys* list);
int putIndexPolys(Stream* dst, const IndexPolys* list);
int putPolyListPac(Stream* dst, const PolyList* list, int value);

// Receives each polygon list bound to the current attribute list, vertex
// list and facet array, with a count of 0: it takes a reference while it
// works and releases it when done.
using PolyListAction = int (*)(PolyList* list, Stream* dst, const PacketHeader* header, PacketContext* ctx);

struct PLReaderState {
  PolyListAction action;
};
void initGetPL(PacketContext* ctx, PolyListAction action);
int getPLPac(Stream* src, Stream* dst, const PacketHeader* header, PacketContext* ctx);
void freeGetPL(PacketContext* ctx);

// Writes the list's facet array, attribute list and vertex list (the last
// two unless just written), then the list, all with the same value.
void initPutPL();
void freePutPL();
int putPLPac(PacketContext* ctx, Stream* dst, PolyList* list, int value);
