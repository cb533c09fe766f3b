#pragma once
#include <cstdint>

#include "scene/light_list.h"
#include "scene/packet.h"

// Called with each light list that becomes current.
using LightListAction = int (*)(LightList* list, Stream* dst, const PacketHeader* header, void* argument);

// Reader: one current list per run, the default one until a file brings its
// own. With lightsFixed (lights given by the caller) the file's lists are
// read and dropped.
struct LLReaderState {
  LightListAction action;
  LightList* currLL;  // one counted reference, or null
  bool lightsFixed;
};

// Null list: the default list becomes current; else the given one, fixed.
void initGetLL(LightListAction action, LightList* list);
// Binds the list to the current attribute and vertex lists of their readers.
int getLLPac(Stream* src, Stream* dst, const PacketHeader* header, void* argument);
// Ends the program with code 57 when there is no current list.
LightList* getCurrLL();
void freeGetLL();

inline constexpr int kNoLightListExit = 57;

// Writer (pre-shader): the bound attribute and vertex lists, then the light
// list, all with the given value.
void initPutLL();
void freePutLL();
int putLLPac(Stream* dst, LightList* list, int minor, int value);
// Actions: minor and value from the handled packet; nothing without dst.
int putLLAct(LightList* list, Stream* dst, const PacketHeader* header, void* argument);
int putCompLLAct(LightList* list, Stream* dst, const PacketHeader* header, void* argument);
int putCurrLL(Stream* dst, int minor, int value, int compress);
