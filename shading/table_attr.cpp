#include <cmath>
#include <cstring>

#include "scene/trunc_float.h"
#include "runtime/error.h"
#include "runtime/memory.h"
#include "shading/table_desc.h"
#include "shading/tables.h"

namespace {
// trunc toward zero in double precision; a zero size (infinity) and NaN
// are pinned instead of undefined.
int32_t truncDouble(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483648.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// The name ends at its NUL or at the descriptor's end, whichever is first.
char* copyName(const AttrDesc* desc) {
  const char* name = reinterpret_cast<const char*>(descBytes(desc) + td_at::name);
  const size_t room = size_t(descLength(desc) - kTableDescFixed);
  const size_t n = strnlen(name, room);
  auto* copy = static_cast<char*>(getBytes(uint32_t(n + 1)));
  std::memcpy(copy, name, n);
  copy[n] = '\0';
  return copy;
}
}  // namespace

void freeTableAttr(Object* object) {
  auto* attr = static_cast<TableAttr*>(object);
  if (attr->nextAttr != nullptr) releaseRef(attr->nextAttr);
  if (attr->table != nullptr) releaseRef(attr->table);
  freeBytes(attr->name);
  freeBytes(attr);
}

TableAttr* newUniformTD(AttrList* list, const AttrDesc* desc) {
  auto* attr = newObjectOf<TableAttr>(freeTableAttr);
  attr->name = copyName(desc);
  attr->attrType = ATTR_TABLE;
  attr->descFlags = static_cast<int16_t>(descFlags(desc));
  attr->usage = tdUsage(desc);
  // LOAD_FAILED is the loader's to set; a file cannot ask for it.
  attr->tdFlags = tdTableFlags(desc) & static_cast<uint16_t>(~LOAD_FAILED);
  attr->table = nullptr;
  attr->newTable = newTable;
  if (attr->usage == TU_TEXTURE || attr->usage == TU_SHADOW) {
    const double uSize = tdSize(desc, 0), vSize = tdSize(desc, 1);
    attr->uScale = truncDouble(1.0 / uSize * 65536);
    attr->uOffset = truncDouble(double(tdOrigin(desc, 0)) / uSize * 65536);
    attr->vScale = truncDouble(1.0 / vSize * 65536);
    attr->vOffset = truncDouble(double(tdOrigin(desc, 1)) / vSize * 65536);
    if (attr->usage == TU_SHADOW) attr->lightIndex = truncFloat(tdSize(desc, 2));
  }
  const int16_t link = descLink(desc);
  if (link != -1 && list != nullptr) {
    Attribute* next = getAttrByIndex(list, nullptr, link);
    if (next != nullptr) takeRef(next);
    attr->nextAttr = next;
  }
  return attr;
}

NewTDFn getNewTDMth(int usage) {
  if (usage < TU_HILITE || usage > TU_SHADOW) Error("getNewTDMth: unknown table ID (%d)\n", usage);
  return newUniformTD;
}

Attribute* descToTableAttr(AttrList* list, const AttrDesc* desc) {
  // Every field up to the name is read.
  if (descLength(desc) < kTableDescFixed) {
    Error("descToTableAttr: table descriptor of %ld bytes (%ld expected)\n", static_cast<long>(descLength(desc)),
          static_cast<long>(kTableDescFixed));
    return nullptr;
  }
  return getNewTDMth(tdUsage(desc))(list, desc);
}
