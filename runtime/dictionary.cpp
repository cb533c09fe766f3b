/*
 * Keeps key and value pointers in a singly linked list that is searched from the head with the
 * caller's compare function. Entries come from a block pool owned by the dictionary, so removed
 * entries are reused and freeDict drops the rest together with the pool. Only the pointers are
 * stored, so a key must stay valid and unchanged while its entry is in the list.
 */
#include "runtime/dictionary.h"

#include <cstring>

#include "runtime/error.h"

namespace {
bool entryMatches(const Dictionary* dict, const DictEntry* entry, const void* key) {
  int result = dict->compare(entry->key, key);
  // With dictStrcmp the sense must be 1; with 0 the first entry whose key differs would count as a
  // match.
  return dict->matchSense == 1 ? result == 0 : result != 0;
}

void freeDictObject(Object* object) { freeDict(static_cast<Dictionary*>(object)); }
}  // namespace

int dictStrcmp(const void* entryKey, const void* key) {
  return std::strcmp(static_cast<const char*>(entryKey), static_cast<const char*>(key));
}

Dictionary* newDict(int32_t firstChunkCount, int32_t nextChunkCount, DictCompare compare,
                    int16_t matchSense) {
  auto* dict = newObjectOf<Dictionary>(freeDictObject);
  dict->compare = compare;
  dict->matchSense = matchSense;
  dict->entries = newBlockMgr(sizeof(DictEntry), firstChunkCount, nextChunkCount);
  return dict;
}

void* isInDict(Dictionary* dict, const void* key) {
  if (dict == nullptr) {
    Error("isInDict: NULL dictionary!\n");
    return nullptr;
  }
  if (key == nullptr) {
    Error("isInDict: NULL key!\n");
    return nullptr;
  }
  for (DictEntry* e = dict->head; e != nullptr; e = e->next) {
    if (entryMatches(dict, e, key)) return e->value;
  }
  return nullptr;
}

int addToDict(Dictionary* dict, const void* key, void* value) {
  if (dict == nullptr) {
    Error("addToDict: NULL dictionary!\n");
    return 1;
  }
  if (key == nullptr) {
    Error("addToDict: NULL key!\n");
    return 1;
  }
  // Null values are refused because isInDict returns null for a missing key.
  if (value == nullptr) {
    Error("addToDict: NULL value!\n");
    return 1;
  }
  // Duplicates are not looked for: a second entry with the same key hides the older one until
  // rmFromDict takes the newer away.
  auto* entry = takeItem<DictEntry>(dict->entries);
  entry->key = key;
  entry->value = value;
  entry->next = dict->head;
  dict->head = entry;
  return 0;
}

int rmFromDict(Dictionary* dict, const void* key) {
  if (dict == nullptr) {
    Error("rmFromDict: NULL dictionary!\n");
    return 1;
  }
  if (key == nullptr) {
    Error("rmFromDict: NULL key!\n");
    return 1;
  }
  // Walking the links instead of the entries lets the head and a middle entry be unlinked the same
  // way.
  for (DictEntry** link = &dict->head; *link != nullptr; link = &(*link)->next) {
    DictEntry* entry = *link;
    if (entryMatches(dict, entry, key)) {
      *link = entry->next;
      // From here the entry belongs to the pool, and its key field is overwritten by the free-list
      // link.
      giveItem(dict->entries, entry);
      return 0;
    }
  }
  Error("rmFromDict: Key not found!\n");
  return 1;
}

void freeDict(Dictionary* dict) {
  if (dict == nullptr) {
    Error("freeDict: NULL dictionary!\n");
    return;
  }
  freeBlockMgr(dict->entries);
  dict->refCount = 0;
  freeObject(dict);
}
