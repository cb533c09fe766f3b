#pragma once
#include <cstdint>

#include "scene/attr_list.h"
#include "scene/packet.h"
#include "scene/record_state.h"

// Attribute list packets (major 9): the 58-byte header, then every entry's
// descriptor in index order, a missing one as the 10-byte null descriptor.
namespace al_at {
inline constexpr uint32_t spare1 = 8, spare2 = 10, numAttrs = 12, descLen = 18, header = 58;
}

// One body; the packet header already consumed. With the header, the body
// must hold exactly the list it announces.
AttrList* getAttrList(Stream* src, const PacketHeader* header = nullptr);
int putAttrList(Stream* dst, const AttrList* list);
int putAttrListPac(Stream* dst, AttrList* list, int value);  // also stores descLen

using AttrListAction = int (*)(AttrList* list, Stream* dst, const PacketHeader* header, PacketContext* ctx);

using ALReaderState = RecordReader<AttrList, AttrListAction>;
void initGetAL(PacketContext* ctx, AttrListAction action);
int getALPac(Stream* src, Stream* dst, const PacketHeader* header, PacketContext* ctx);
AttrList* getCurrAL(const PacketContext* ctx);
void freeGetAL(PacketContext* ctx);

using ALWriterState = RecordWriter<AttrList>;
void initPutAL(PacketContext* ctx);
void putAllAL(PacketContext* ctx);
int putALPac(PacketContext* ctx, Stream* dst, AttrList* list, int value);
void freePutAL(PacketContext* ctx);
