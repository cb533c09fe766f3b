#include "scene/attr_types.h"

#include "runtime/error.h"
#include "runtime/exit.h"
#include "runtime/memory.h"

namespace {
struct AttrTypeRegistry {
  AttrType* head = nullptr;
};
AttrTypeRegistry gRegistry;
}  // namespace

void freeAttrTypes() {
  while (gRegistry.head != nullptr) {
    AttrType* next = gRegistry.head->next;
    freeBytes(gRegistry.head);
    gRegistry.head = next;
  }
}

void initAttrTypes() { freeAttrTypes(); }

void addAttrType(int32_t type, DescToAttrFn descToAttr, AttrTypeMth method2, AttrTypeMth method3) {
  auto* record = static_cast<AttrType*>(getBytes(sizeof(AttrType)));
  *record = AttrType{type, descToAttr, method2, method3, gRegistry.head};
  gRegistry.head = record;
}

const AttrType* getAttrTypeDesc(int32_t type) {
  for (const AttrType* r = gRegistry.head; r != nullptr; r = r->next)
    if (r->type == type) return r;
  Error("getAttrType: Attribute type (%d) not supported!\n", type);
  ourExit(kCorruptSceneExit);
}

void noMethod(const char* operation, int32_t type) {
  Error("%s: no method found for type (%d)\n", operation, type);
}
