/*
 * Creates and frees the dictionary of loaded tables, clearing each listed table's back pointer
 * before the entries leading to it go.
 */
#include "shading/table_dict.h"

#include "shading/table.h"

namespace {
constexpr int32_t kEntriesPerChunk = 20;
}  // namespace

Dictionary* newTblDictionary() { return newDict(kEntriesPerChunk, kEntriesPerChunk, dictStrcmp, 1); }

void freeTblDictionary(Dictionary* dict) {
  if (dict == nullptr) return;
  for (DictEntry* e = dict->head; e != nullptr; e = e->next) static_cast<Table*>(e->value)->dict = nullptr;
  freeDict(dict);
}
