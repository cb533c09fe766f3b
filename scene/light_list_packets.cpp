/*
 * Keeps the light list current for one run and writes light lists out again. initGetLL must come
 * first: it sets the starting list and decides whether lists from the file may replace it.
 * getLLPac then handles each packet, binding its list to the attribute and vertex lists current at
 * that moment, so those packets have to precede it. The put functions write in that same order,
 * which lets the output be read back the same way.
 */
#include "scene/light_list_packets.h"

#include "runtime/error.h"
#include "runtime/exit.h"
#include "scene/attr_list_packets.h"
#include "scene/light_list_io.h"
#include "scene/packet_context.h"
#include "scene/vert_list_packets.h"

namespace {
// The list of a light list packet, bound to the attribute and vertex lists
// current before it (count 0), or null when it cannot be read or bound.
LightList* readBoundList(Stream* src, const PacketHeader* header, PacketContext* ctx) {
  LightList* list = readLightList(src, header);
  if (list == nullptr) return nullptr;
  if (bindListsToLL(list, getCurrAL(ctx), getCurrVL(ctx)) != 0) {
    // The new list has count 0 and no other holder, so this reference going out of scope frees it.
    Ref<LightList> last(list);
    return nullptr;
  }
  return list;
}
}  // namespace

void initGetLL(PacketContext* ctx, LightListAction action, LightList* list) {
  LLReaderState& reader = ctx->llReader;
  dropRef(reader.currLL);
  reader.action = action;
  reader.lightsFixed = list != nullptr;
  reader.currLL = list != nullptr ? list : getDefaultLightList();
  // Null only if the default list could not be made; getCurrLL then ends the program unless a
  // packet has brought a list by then.
  if (reader.currLL != nullptr) takeRef(reader.currLL);
}

int getLLPac(Stream* src, Stream* dst, const PacketHeader* header, PacketContext* ctx) {
  LLReaderState& reader = ctx->llReader;
  // The body must still be consumed, since runAction fails a packet whose action read a different
  // number of bytes than numBytes. The action is not called here.
  if (reader.lightsFixed) {  // read, bound and let go of
    LightList* list = readBoundList(src, header, ctx);
    if (list == nullptr) return 1;
    Ref<LightList> last(list);
    return 0;
  }
  // A failed read leaves the previous list current, as kDropCurrent is afterReading for light
  // lists.
  LightList* list = readCurrent(reader.currLL, [&] { return readBoundList(src, header, ctx); });
  if (list == nullptr) return 1;
  return reader.action != nullptr ? reader.action(list, dst, header, ctx) : 0;
}

LightList* getCurrLL(const PacketContext* ctx) {
  const LLReaderState& reader = ctx->llReader;
  if (reader.currLL == nullptr) {
    Error("getCurrLL: No LightList!\n");
    ourExit(kNoLightListExit);
  }
  return reader.currLL;
}

void freeGetLL(PacketContext* ctx) {
  LLReaderState& reader = ctx->llReader;
  dropRef(reader.currLL);
  reader.action = nullptr;
  reader.lightsFixed = false;
}

void initPutLL() {}
void freePutLL() {}

int putLLPac(PacketContext* ctx, Stream* dst, LightList* list, int minor, int value) {
  if (list->attrList != nullptr) {
    const int r = putALPac(ctx, dst, list->attrList, value);
    if (r != 0) return r;
  }
  if (list->vertList != nullptr) {
    const int r = putVLPac(ctx, dst, list->vertList, value);
    if (r != 0) return r;
  }
  return putLightListPac(dst, list, minor, value);
}

int putLLAct(LightList* list, Stream* dst, const PacketHeader* header, PacketContext* ctx) {
  if (dst == nullptr) return 0;
  const PacketTag* tag = getTag(header);
  return putLLPac(ctx, dst, list, tag->minor, tag->value);
}

int putCompLLAct(LightList* list, Stream* dst, const PacketHeader* header, PacketContext* ctx) {
  // Compression renumbers attrIndex in the list itself, so it has to precede the writing of both
  // the attributes and the lights.
  if (compressLLAL(list, 1) != 0) return 1;
  return putLLAct(list, dst, header, ctx);
}

int putCurrLL(PacketContext* ctx, Stream* dst, int minor, int value, int compress) {
  LightList* list = getCurrLL(ctx);
  // Runs even without dst: the current list stays compressed for later users.
  if (compress != 0 && compressLLAL(list, 1) != 0) return 1;
  if (dst == nullptr) return 0;
  return putLLPac(ctx, dst, list, minor, value);
}
