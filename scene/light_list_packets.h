#pragma once
#include <cstdint>

#include "scene/light_list.h"
#include "scene/packet.h"

// Called with each light list that becomes current.
using LightListAction = int (*)(LightList* list, Stream* dst, const PacketHeader* header, PacketContext* ctx);

// Reader: one current list per run, the default one until a file brings its
// own. With lightsFixed (lights given by the caller) the file's lists are
// read and dropped.
struct LLReaderState {
  LightListAction action;
  LightList* currLL;  // one counted reference, or null
  bool lightsFixed;
};

// Null list: the default list becomes current; else the given one, fixed.
void initGetLL(PacketContext* ctx, LightListAction action, LightList* list);
// Binds the list to the current attribute and vertex lists of their readers.
int getLLPac(Stream* src, Stream* dst, const PacketHeader* header, PacketContext* ctx);
// Ends the program with code 57 when there is no current list.
LightList* getCurrLL(const PacketContext* ctx);
void freeGetLL(PacketContext* ctx);

inline constexpr int kNoLightListExit = 57;

// Writer (pre-shader): the bound attribute and vertex lists, then the light
// list, all with the given value.
void initPutLL();
void freePutLL();
int putLLPac(PacketContext* ctx, Stream* dst, LightList* list, int minor, int value);
// Actions: minor and value from the handled packet; nothing without dst.
int putLLAct(LightList* list, Stream* dst, const PacketHeader* header, PacketContext* ctx);
int putCompLLAct(LightList* list, Stream* dst, const PacketHeader* header, PacketContext* ctx);
int putCurrLL(PacketContext* ctx, Stream* dst, int minor, int value, int compress);
