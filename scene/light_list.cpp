/*
 * Builds light descriptors and light lists, and moves the lists through streams as a fixed head
 * followed by one encoded entry per light. A list owns its entry array but only holds counted
 * references to an attribute list and a vertex list. Those two are not taken from the stream, so a
 * list that has been read still needs bindListsToLL. Reader and writer share the ll_at and le_at
 * offsets, and putLightListPac puts the packet header in front of what putLightList writes.
 */
#include "scene/light_list.h"

#include <array>
#include <cstring>

#include "runtime/error.h"
#include "runtime/memory.h"
#include "scene/light_list_io.h"

// The caller supplies kLightDescBytes of memory at d; newLightDesc is the form that allocates it.
void initLightDesc(uint8_t* d, const uint8_t colour[4], float strength, int16_t link) {
  initDescHeader(d, ATTR_LIGHT, ATTR_OWNED, kLightDescBytes, link);
  for (int c = 0; c < 4; ++c) le::storeU8(d, size_t(lad_at::colour + c), colour[c]);
  le::storeF32(d, lad_at::strength, strength);
}

AttrDesc* newLightDesc(const uint8_t colour[4], float strength, int16_t link) {
  auto* d = static_cast<uint8_t*>(getBytes(kLightDescBytes));
  initLightDesc(d, colour, strength, link);
  return asDesc(d);
}

LightList* newLightList(int16_t numLights, int16_t spare1, int16_t spare2) {
  // This must precede the conversion to unsigned below, where -1 would become 4294967295 entries.
  if (numLights < 0) {
    Error("newLightList: illegal numLights (%d)\n", numLights);
    return nullptr;
  }
  LightList* list = newObjectOf<LightList>(freeLightList);
  list->llSpare1 = spare1;
  list->llSpare2 = spare2;
  list->numLights = numLights;
  // A list of zero lights gets no entry array, so code that uses lights has to go by numLights.
  if (numLights > 0) {
    const uint32_t bytes = uint32_t(numLights) * sizeof(LightEntry);
    list->lights = static_cast<LightEntry*>(getBytes(bytes));
    std::memset(static_cast<void*>(list->lights), 0, bytes);
  }
  return list;
}

// The two bound lists may be shared, so they are released rather than freed, and either may be
// null if the list was never bound. The entry array belongs to this list alone and goes with it.
void freeLightList(Object* object) {
  auto* list = static_cast<LightList*>(object);
  if (list->attrList != nullptr) releaseRef(list->attrList);
  if (list->vertList != nullptr) releaseRef(list->vertList);
  freeBytes(list->lights);
  freeBytes(list);
}

int bindListsToLL(LightList* list, AttrList* attrList, VertList* vertList) {
  // Both arguments are checked before any count changes, so a refused call leaves the old binding
  // intact.
  if (attrList == nullptr) {
    Error("bindListsToLL: NULL attribute list\n");
    return 1;
  }
  if (vertList == nullptr) {
    Error("bindListsToLL: NULL vertex list\n");
    return 1;
  }
  // New references first: rebinding to the lists already held must not free them.
  takeRef(attrList);
  takeRef(vertList);
  if (list->attrList != nullptr) releaseRef(list->attrList);
  if (list->vertList != nullptr) releaseRef(list->vertList);
  list->attrList = attrList;
  list->vertList = vertList;
  return 0;
}

namespace {
// The stream's error flag takes precedence; a failure without that flag is reported as 1.
int streamResult(const Stream* s, int failed) {
  if (s->flags & STREAM_ERROR) return STREAM_ERROR;
  return failed != 0 ? 1 : 0;
}

// Fields are copied one by one at the le_at offsets, so the stream layout does not depend on how
// LightEntry is laid out in memory. encodeEntry is the mirror image, and a field added to one must
// be added to the other.
void decodeEntry(const uint8_t* p, LightEntry* e) {
  e->lightNum = le::loadI16(p, le_at::lightNum);
  e->lightType = le::loadI16(p, le_at::lightType);
  e->lightFlags = le::loadU16(p, le_at::lightFlags);
  e->attrIndex = le::loadI16(p, le_at::attrIndex);
  e->numVerts = le::loadI16(p, le_at::numVerts);
  e->firstVert = le::loadI16(p, le_at::firstVert);
}

void encodeEntry(const LightEntry& e, uint8_t* p) {
  le::storeI16(p, le_at::lightNum, e.lightNum);
  le::storeI16(p, le_at::lightType, e.lightType);
  le::storeU16(p, le_at::lightFlags, e.lightFlags);
  le::storeI16(p, le_at::attrIndex, e.attrIndex);
  le::storeI16(p, le_at::numVerts, e.numVerts);
  le::storeI16(p, le_at::firstVert, e.firstVert);
}
}  // namespace

LightList* readLightList(Stream* src, const PacketHeader* header) {
  if (header != nullptr && header->numBytes < ll_at::head) {
    Error("getLightList: packet body of %lu bytes is shorter than the head\n",
          static_cast<unsigned long>(header->numBytes));
    return nullptr;
  }
  std::array<uint8_t, ll_at::head> h;
  if (fetchItem(src, h.data(), h.size()) != 0) {
    // A stream that ends cleanly before an item says nothing itself.
    if (!(src->flags & STREAM_ERROR)) Error("getLightList: stream ends before the light list\n");
    return nullptr;
  }
  const int16_t numLights = le::loadI16(h.data(), ll_at::numLights);
  // Without a header the length is unknown and the count is taken as it stands. A negative count
  // skips the comparison and is refused by newLightList.
  if (header != nullptr && numLights >= 0) {
    // The sum is formed in 64 bits and must match exactly, so both missing entries and surplus
    // bytes are refused before anything is allocated.
    const uint64_t want = ll_at::head + uint64_t(numLights) * le_at::size;
    if (header->numBytes != want) {
      Error("getLightList: packet body of %lu bytes, the list needs %lu\n",
            static_cast<unsigned long>(header->numBytes), static_cast<unsigned long>(want));
      return nullptr;
    }
  }
  LightList* list = newLightList(numLights, le::loadI16(h.data(), ll_at::spare1), le::loadI16(h.data(), ll_at::spare2));
  if (list == nullptr) return nullptr;
  // These bytes are carried without being interpreted, so that putLightList can write them back.
  std::memcpy(list->llRest, h.data() + ll_at::rest, kLLRestBytes);
  std::array<uint8_t, le_at::size> e;
  for (int i = 0; i < list->numLights; ++i) {
    if (fetchItem(src, e.data(), e.size()) != 0) {
      if (!(src->flags & STREAM_ERROR))
        Error("getLightList: stream ends after %d of %d light entries\n", i, list->numLights);
      // A partly filled list is not returned; no reference has been taken yet, so it can be freed
      // directly.
      freeLightList(list);
      return nullptr;
    }
    decodeEntry(e.data(), &list->lights[i]);
  }
  return list;
}

LightList* getLightList(Stream* src) { return readLightList(src, nullptr); }

int putLightList(Stream* dst, const LightList* list) {
  std::array<uint8_t, ll_at::head> h{};  // the object header and pointers are not significant: zeros
  le::storeI16(h.data(), ll_at::spare1, list->llSpare1);
  le::storeI16(h.data(), ll_at::spare2, list->llSpare2);
  le::storeI16(h.data(), ll_at::numLights, list->numLights);
  std::memcpy(h.data() + ll_at::rest, list->llRest, kLLRestBytes);
  int failed = storeItem(dst, h.data(), h.size());
  std::array<uint8_t, le_at::size> e;
  // The first failed store ends the loop, and an empty list writes its head alone.
  for (int i = 0; failed == 0 && i < list->numLights; ++i) {
    encodeEntry(list->lights[i], e.data());
    failed = storeItem(dst, e.data(), e.size());
  }
  return streamResult(dst, failed);
}

int putLightListPac(Stream* dst, const LightList* list, int minor, int value) {
  PacketHeader header{};
  initTag(&header.tag, PAC_LIGHTLIST, minor, value);
  // This has to equal what putLightList writes, since readLightList compares the length with the
  // count in the head.
  header.numBytes = ll_at::head + uint32_t(list->numLights) * le_at::size;
  // If the header cannot be written, the body is not attempted.
  if (putPacketHeader(dst, &header) != 0) return streamResult(dst, 1);
  return putLightList(dst, list);
}
