#pragma once
#include <cstdint>

#include "scene/attr_list.h"

// The registry that turns descriptors into attribute objects, one record per
// descriptor type. The newest registration of a type hides older ones.
using DescToAttrFn = Attribute* (*)(AttrList* list, const AttrDesc* desc);
using AttrTypeMth = void (*)();  // the further slots: stored, never called

struct AttrType {
  int32_t type;
  DescToAttrFn descToAttr;
  AttrTypeMth method2;
  AttrTypeMth method3;
  AttrType* next;
};

void initAttrTypes();
void freeAttrTypes();
void addAttrType(int32_t type, DescToAttrFn descToAttr, AttrTypeMth method2, AttrTypeMth method3);
// An unregistered type ends the program with code 52.
const AttrType* getAttrTypeDesc(int32_t type);
void noMethod(const char* operation, int32_t type);
