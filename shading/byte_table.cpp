#include <algorithm>
#include <cstdint>

#include "runtime/error.h"
#include "runtime/memory.h"
#include "shading/one_d_read.h"
#include "shading/tables.h"

namespace {
bool acceptedUse(int use) {
  return use == TK_HILITE || use == TK_ENVIR || use == TK_METAL || use == TK_UNUSED || use == TK_SPOT;
}
}  // namespace

void freeByteTable(Table* table) {
  auto* t = static_cast<ByteTable*>(table);
  freeBytes(t->bytes);
  freeBytes(t->tblName);
  freeBytes(t);
}

Table* newByteTable(Image* image, int use) {
  uint8_t* bytes = readOneDEntries(image, 1, "newByteTable", "byteTable");
  if (bytes == nullptr) return nullptr;
  auto* t = newObjectOf<ByteTable>(freeObject);
  t->kindFree = freeByteTable;
  t->tblRows = static_cast<int16_t>(image->yres);
  t->tblCols = static_cast<int16_t>(image->xres);
  t->bytes = bytes;
  if (!acceptedUse(use)) Error("Unknown table use: %d\n", use);
  // Kept whatever the first use: a table shared by name may be a highlight
  // table for a later shader.
  // Every entry counts, in one row or one column; an index beyond the
  // 16-bit length is held at its largest value, which the lookup's
  // threshold keeps within the table.
  int32_t last = -1;
  for (int32_t i = 0; i < tableEntries(t); ++i)
    if (bytes[i] != 0) last = i;
  t->lastNonZero = static_cast<int16_t>(std::min<int32_t>(last, INT16_MAX));
  return t;
}
