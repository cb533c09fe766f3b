/*
 * Allocates mip tables with all bytes zero, so a new one has no levels, and frees them.
 */
#include "image/mip_table.h"

#include <cstring>

#include "runtime/memory.h"

MipTable* newMipTable() {
  auto* table = static_cast<MipTable*>(getBytes(sizeof(MipTable)));
  std::memset(table->bytes, 0, sizeof table->bytes);
  return table;
}

void freeMipTable(MipTable* table) { freeBytes(table); }
