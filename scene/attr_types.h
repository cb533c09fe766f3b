#pragma once
#include <cstdint>

#include "scene/attr_list.h"

// The registry that turns descriptors into attribute objects, one record per
// descriptor type. The newest registration of a type hides older ones.
//
// One registry serves the whole process: a run registers its types when it
// is set up and only looks them up afterwards, so runs on several threads
// share it. initAttrTypes makes the caller a user (the first user starts from
// an empty registry), freeAttrTypes lets go (the last one empties it); a
// registration equal to the one in force changes nothing.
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
