#pragma once
#include <cstdint>

#include "runtime/block_mgr.h"

// A small keyed table, newest entry first; keys and values belong to the
// caller. Match sense 1: an entry matches when compare gives 0 (strcmp);
// 0: when it gives non-zero (an equality predicate).
using DictCompare = int (*)(const void* entryKey, const void* key);

struct DictEntry {
  const void* key;
  void* value;
  DictEntry* next;
};

struct Dictionary : Object {
  DictCompare compare;
  int16_t matchSense;
  DictEntry* head;
  BlockMgr* entries;
};

Dictionary* newDict(int32_t firstChunkCount, int32_t nextChunkCount, DictCompare compare,
                    int16_t matchSense);
void* isInDict(Dictionary* dict, const void* key);
int addToDict(Dictionary* dict, const void* key, void* value);
int rmFromDict(Dictionary* dict, const void* key);
void freeDict(Dictionary* dict);

int dictStrcmp(const void* entryKey, const void* key);  // strcmp on C strings
