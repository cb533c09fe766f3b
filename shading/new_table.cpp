/*
 * Returns the table an attribute names, from the dictionary or loaded from its file, and takes it
 * down again on release. newTable looks in the dictionary first, lets buildKind construct by image
 * format, then registers the result; freeTable unregisters before freeing.
 */
#include <cstring>

#include "runtime/error.h"
#include "runtime/memory.h"
#include "shading/table_dict.h"
#include "shading/tables.h"

namespace {
char* copyString(const char* s) {
  const size_t n = std::strlen(s) + 1;
  auto* copy = static_cast<char*>(getBytes(uint32_t(n)));
  std::memcpy(copy, s, n);
  return copy;
}

Table* buildKind(Image* image, int use) {
  switch (image->format) {
    case IMG_MIPMAP:
    case IMG_TXTRONLY:
      return newRGBA8MipMap(image, use);
    case IMG_1DBYTE:
      return newByteTable(image, use);
    case IMG_1DRGBA8:
      return newRGBA8Table(image, use);
    default:
      Error("newTable: Illegal table format (%d).  Table ignored\n", image->format);
      return nullptr;
  }
}
}  // namespace

Table* newTable(TableAttr* attr, int use, Dictionary* dict) {
  const char* name = attr->name != nullptr ? attr->name : "";
  if (dict != nullptr) {
    // A hit ignores use, so the table keeps the methods it was first built with.
    if (auto* shared = static_cast<Table*>(isInDict(dict, name))) return shared;
  }
  Table* table = nullptr;
  {
    Ref<Image> image(newImage(IMAGE_KIND_KEX));
    if (!image) return nullptr;
    if (image->mth->pathOpenImage(image.get(), "STBLPATH", name, 0) != 0) {
      Error("newTable: table file %s not found\n", name);
      return nullptr;
    }
    if (image->mth->prepReadImage(image.get(), 0) != 0) return nullptr;
    table = buildKind(image.get(), use);
    if (table == nullptr) return nullptr;
    table->tblFormat = image->format;
  }
  table->freeMth = freeTable;
  table->tblName = copyString(name);
  table->dict = nullptr;
  // dict is set when registration succeeded, which tells freeTable whether there may be an entry
  // to remove.
  if (dict != nullptr && addToDict(dict, table->tblName, table) == 0) table->dict = dict;
  return table;
}

void freeTable(Object* object) {
  auto* table = static_cast<Table*>(object);
  Dictionary* dict = table->dict;
  // The entry is removed only if it is this very object, and before kindFree, which releases the
  // name used as the key.
  if (dict != nullptr && table->tblName != nullptr && isInDict(dict, table->tblName) == table)
    rmFromDict(dict, table->tblName);
  table->kindFree(table);
}
