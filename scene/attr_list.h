#pragma once
#include <cstdint>

#include "runtime/object.h"
#include "scene/attr_desc.h"
#include "scene/hom_array.h"

// Common head of every attribute object built from a descriptor (shaders,
// tables): the descriptor type it came from.
struct Attribute : Object {
  int16_t attrType;
};

struct AttrEntry {
  Attribute* attr;  // one counted reference, built on first lookup, or null
  AttrDesc* desc;   // null: no descriptor
};

// The materials of a polygon list. Polygons and facets name attributes by a
// 16-bit index: i >= 0 entry i; -1 none; i <= -2 entry -(i + 2) of the facet
// array, whose first field is the index to use instead.
struct AttrList : Object {
  uint16_t spare1;  // carried from file to file
  uint16_t spare2;
  int16_t numAttrs;
  AttrEntry* entries;
  uint32_t descLen;  // bytes of descriptors in the packet
  uint8_t* descBuf;  // shared buffer of the descriptors read or copied, or null
};

inline constexpr int kCorruptSceneExit = 52;

AttrList* newAttrList(int16_t numAttrs, uint16_t spare1, uint16_t spare2);
void freeAttrList(Object* list);

uint32_t lenDescBuf(const AttrList* list);
AttrEntry* getEntryByIndex(AttrList* list, int index);

// Both end the program (code 52) on an invalid index or a missing
// descriptor; a facet-array link without a facet array is null.
AttrDesc* getDescByIndex(AttrList* list, const HomArray* facetArray, int index);
Attribute* getAttrByIndex(AttrList* list, const HomArray* facetArray, int index);

Attribute* descToAttr(AttrList* list, const AttrDesc* desc);

AttrList* dupAttrList(const AttrList* list);
// Merges equal descriptors and drops those with select 0 (null: keep all).
// remap receives the new index of every kept or merged attribute; merged
// ones get select 2. Returns list itself when nothing was merged or dropped.
AttrList* compressAL(AttrList* list, uint8_t* select, int16_t* remap);
