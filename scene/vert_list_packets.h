#pragma once
#include <cstdint>

#include "scene/packet.h"
#include "scene/record_state.h"
#include "scene/vert_list.h"

// Vertex list packets (major 10): the 74-byte header, then the values.
namespace vl_at {
inline constexpr uint32_t varType = 8, flags = 10, numVerts = 12, numVars = 14, varSize = 16, aux = 22,
                          reserved = 34, header = 74;
}

// One body; the packet header already consumed. With the header, the body
// must hold exactly the list it announces (checked before allocating).
VertList* getVertList(Stream* src, const PacketHeader* header = nullptr);
int putVertList(Stream* dst, const VertList* vl);
int putVertListPac(Stream* dst, const VertList* vl, int value);

// Called with each list read; it takes its own reference if it keeps one.
using VertListAction = int (*)(VertList* vl, Stream* dst, const PacketHeader* header, PacketContext* ctx);

// Reader: the most recent list read stays current for the polygon lists after it.
using VLReaderState = RecordReader<VertList, VertListAction>;
void initGetVL(PacketContext* ctx, VertListAction action);
int getVLPac(Stream* src, Stream* dst, const PacketHeader* header, PacketContext* ctx);
VertList* getCurrVL(const PacketContext* ctx);
void freeGetVL(PacketContext* ctx);

// Writer: with putAll 0 a list shared by consecutive polygon lists is written once.
using VLWriterState = RecordWriter<VertList>;
void initPutVL(PacketContext* ctx);
void putAllVL(PacketContext* ctx);
int putVLPac(PacketContext* ctx, Stream* dst, VertList* vl, int value);
void freePutVL(PacketContext* ctx);
