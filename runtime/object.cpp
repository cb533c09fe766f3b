/*
 * Sets up and frees the blocks behind counted records. A new record starts at count 0, and the
 * release that brings the count down to 0 or below calls the free method stored here.
 */
#include "runtime/object.h"

#include "runtime/error.h"
#include "runtime/memory.h"

Object* newObject(uint32_t size) {
  auto* object = static_cast<Object*>(getBytes(size < sizeof(Object) ? sizeof(Object) : size));
  object->refCount = 0;
  object->freeMth = freeObject;
  return object;
}

Object* newObjectIIV(uint32_t size, uint32_t elementSize, uint32_t count) {
  // A record ending in a one-element array: room for count elements.
  uint64_t total = uint64_t{size} + (uint64_t{count} - (count > 0 ? 1 : 0)) * elementSize;
  // Formed in 64 bits, so the check sees the full size before the cast: 24 + (5 - 1) * 8 = 56.
  getBytesTrap("newObjectIIV", "object", total);
  return newObject(static_cast<uint32_t>(total));
}

void freeObject(Object* object) {
  if (object == nullptr) return;
  if (object->refCount != 0) {
    Error("freeObject: object (0x%lx) has ", static_cast<long>(reinterpret_cast<uintptr_t>(object)));
    Error("non-zero reference count (%d)\n", object->refCount);
  }
  freeBytes(object);
}
