#include "scene/attr_types.h"

#include <atomic>
#include <mutex>

#include "runtime/error.h"
#include "runtime/exit.h"
#include "runtime/memory.h"

namespace {
// The process's registry, shared by every run. Records are published whole
// at the head and never changed; lookups read the head without a lock. It
// is emptied when the last user lets go of it.
struct AttrTypeRegistry {
  std::mutex lock;  // registration and the user count
  std::atomic<AttrType*> head{nullptr};
  int32_t users = 0;
};
AttrTypeRegistry gRegistry;

void freeRecords() {
  AttrType* r = gRegistry.head.exchange(nullptr, std::memory_order_acq_rel);
  while (r != nullptr) {
    AttrType* next = r->next;
    freeBytes(r);
    r = next;
  }
}
}  // namespace

void initAttrTypes() {
  std::lock_guard<std::mutex> hold(gRegistry.lock);
  if (gRegistry.users++ == 0) freeRecords();
}

void freeAttrTypes() {
  std::lock_guard<std::mutex> hold(gRegistry.lock);
  if (gRegistry.users > 0) --gRegistry.users;
  if (gRegistry.users == 0) freeRecords();
}

void addAttrType(int32_t type, DescToAttrFn descToAttr, AttrTypeMth method2, AttrTypeMth method3) {
  std::lock_guard<std::mutex> hold(gRegistry.lock);
  AttrType* head = gRegistry.head.load(std::memory_order_relaxed);
  for (const AttrType* r = head; r != nullptr; r = r->next) {
    if (r->type != type) continue;
    // A run that registers what is in force already changes nothing.
    if (r->descToAttr == descToAttr && r->method2 == method2 && r->method3 == method3) return;
    break;
  }
  auto* record = static_cast<AttrType*>(getBytes(sizeof(AttrType)));
  *record = AttrType{type, descToAttr, method2, method3, head};
  gRegistry.head.store(record, std::memory_order_release);
}

const AttrType* getAttrTypeDesc(int32_t type) {
  for (const AttrType* r = gRegistry.head.load(std::memory_order_acquire); r != nullptr; r = r->next)
    if (r->type == type) return r;
  Error("getAttrType: Attribute type (%d) not supported!\n", type);
  ourExit(kCorruptSceneExit);
}

void noMethod(const char* operation, int32_t type) {
  Error("%s: no method found for type (%d)\n", operation, type);
}
