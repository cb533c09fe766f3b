#include "shading/table_dict.h"

namespace {
struct TableDictionaryState {
  Dictionary* dict = nullptr;
};
TableDictionaryState gTables;
constexpr int32_t kEntriesPerChunk = 20;
}  // namespace

Dictionary* tblDictionary() { return gTables.dict; }

void newTblDictionary() {
  if (gTables.dict != nullptr) freeDict(gTables.dict);
  gTables.dict = newDict(kEntriesPerChunk, kEntriesPerChunk, dictStrcmp, 1);
}

void freeTblDictionary() {
  if (gTables.dict != nullptr) freeDict(gTables.dict);
  gTables.dict = nullptr;
}
