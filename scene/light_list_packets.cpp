#include "scene/light_list_packets.h"

#include "runtime/error.h"
#include "runtime/exit.h"
#include "scene/attr_list_packets.h"
#include "scene/light_list_io.h"
#include "scene/vert_list_packets.h"

namespace {
LLReaderState gReader;

void dropRef(LightList*& list) {
  if (list != nullptr) releaseRef(list);
  list = nullptr;
}
}  // namespace

void initGetLL(LightListAction action, LightList* list) {
  dropRef(gReader.currLL);
  gReader.action = action;
  gReader.lightsFixed = list != nullptr;
  gReader.currLL = list != nullptr ? list : getDefaultLightList();
  if (gReader.currLL != nullptr) takeRef(gReader.currLL);
}

int getLLPac(Stream* src, Stream* dst, const PacketHeader* header, void* argument) {
  LightList* list = readLightList(src, header);
  if (list == nullptr) return 1;
  takeRef(list);
  if (bindListsToLL(list, getCurrAL(), getCurrVL()) != 0) {
    releaseRef(list);
    return 1;
  }
  if (gReader.lightsFixed) {
    releaseRef(list);
    return 0;
  }
  dropRef(gReader.currLL);
  gReader.currLL = list;
  return gReader.action != nullptr ? gReader.action(list, dst, header, argument) : 0;
}

LightList* getCurrLL() {
  if (gReader.currLL == nullptr) {
    Error("getCurrLL: No LightList!\n");
    ourExit(kNoLightListExit);
  }
  return gReader.currLL;
}

void freeGetLL() {
  dropRef(gReader.currLL);
  gReader.action = nullptr;
  gReader.lightsFixed = false;
}

void initPutLL() {}
void freePutLL() {}

int putLLPac(Stream* dst, LightList* list, int minor, int value) {
  if (list->attrList != nullptr) {
    const int r = putALPac(dst, list->attrList, value);
    if (r != 0) return r;
  }
  if (list->vertList != nullptr) {
    const int r = putVLPac(dst, list->vertList, value);
    if (r != 0) return r;
  }
  return putLightListPac(dst, list, minor, value);
}

int putLLAct(LightList* list, Stream* dst, const PacketHeader* header, void*) {
  if (dst == nullptr) return 0;
  const PacketTag* tag = getTag(header);
  return putLLPac(dst, list, tag->minor, tag->value);
}

int putCompLLAct(LightList* list, Stream* dst, const PacketHeader* header, void* argument) {
  if (compressLLAL(list, 1) != 0) return 1;
  return putLLAct(list, dst, header, argument);
}

int putCurrLL(Stream* dst, int minor, int value, int compress) {
  LightList* list = getCurrLL();
  if (compress != 0 && compressLLAL(list, 1) != 0) return 1;
  if (dst == nullptr) return 0;
  return putLLPac(dst, list, minor, value);
}
