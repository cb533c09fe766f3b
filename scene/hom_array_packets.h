#pragma once
#include <cstdint>

#include "scene/hom_array.h"
#include "scene/packet.h"
#include "scene/record_state.h"

// HomArray packets (major 16, minor = the kind): the 74-byte header, then the entries.
namespace ha_at {
inline constexpr uint32_t haKind = 8, word = 10, entrySize = 12, numEntries = 14, total = 16, header = 74;
}

// One body; the packet header already consumed. With the header, the body
// must hold exactly the array it announces.
HomArray* getHomArray(Stream* src, const PacketHeader* header = nullptr);
int putHomArrayPac(Stream* dst, const HomArray* array, int minor, int value);

// Facet arrays (tag 0x110). One read belongs to the next polygon list only.
using FacetArrayAction = int (*)(HomArray* array, Stream* dst, const PacketHeader* header, PacketContext* ctx);

using FAReaderState = RecordReader<HomArray, FacetArrayAction>;
void initGetFA(PacketContext* ctx, FacetArrayAction action);
int getFAPac(Stream* src, Stream* dst, const PacketHeader* header, PacketContext* ctx);
HomArray* getFacetArray(Stream* src, const PacketHeader* header = nullptr);  // entries of 8 or 18 bytes
HomArray* getCurrFA(const PacketContext* ctx);
void clearCurrFA(PacketContext* ctx);
void freeGetFA(PacketContext* ctx);

void initPutFA();
void freePutFA();
int putFAPac(Stream* dst, const HomArray* array, int value);
int putFacetArrayPac(Stream* dst, const HomArray* array, int value);
