/*
 * Creates and frees arrays of equal-sized entries, each an object with a separate data block that
 * is allocated only when the total is not 0.
 */
#include "scene/hom_array.h"

#include "runtime/error.h"
#include "runtime/memory.h"

HomArray* newHomArray(int16_t numEntries, int16_t entrySize, int16_t kind, uint16_t word) {
  // A negative size can only come from a damaged file; its total would wrap.
  if (numEntries < 0 || entrySize < 0) {
    Error("newHomArray: illegal numEntries (%d) or entrySize (%d)\n", numEntries, entrySize);
    return nullptr;
  }
  HomArray* array = newObjectOf<HomArray>(freeHomArray);
  array->haKind = kind;
  array->word = word;
  array->entrySize = entrySize;
  array->numEntries = numEntries;
  // Both factors are known to be non-negative here, and the largest product, 32767 * 32767 =
  // 1073676289, fits in 32 bits.
  array->total = uint32_t(numEntries) * uint32_t(entrySize);
  if (array->total != 0) array->data = static_cast<uint8_t*>(getBytes(array->total));
  return array;
}

void freeHomArray(Object* object) {
  auto* array = static_cast<HomArray*>(object);
  freeBytes(array->data);
  freeBytes(array);
}
