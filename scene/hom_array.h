#pragma once
#include <cstdint>

#include "runtime/object.h"

// An array of numEntries entries of entrySize bytes each.
struct HomArray : Object {
  int16_t haKind;     // HA_FACETARRAY for facet arrays
  uint16_t word;      // carried through; 0 in arrays the programs create
  int16_t entrySize;
  int16_t numEntries;
  uint32_t total;     // numEntries * entrySize
  uint8_t* data;      // null when total is 0
};

// A facet array holds the per-polygon shading results of one polygon list.
using FacetArray = HomArray;

// Facet entry: the polygon's former attribute index, the kind, then a colour
// (FACET_COLOR) or, in 18-byte entries, seven averaged shading values.
inline constexpr int16_t FACET_COLOR = 1;
inline constexpr int16_t FACET_VARS = 2;
namespace facet_at {
inline constexpr int attrIndex = 0, facetKind = 2, colour = 4, values = 4;
}
inline constexpr int16_t kFacetColorEntryBytes = 8;
inline constexpr int16_t kFacetVarsEntryBytes = 18;

HomArray* newHomArray(int16_t numEntries, int16_t entrySize, int16_t kind, uint16_t word);
void freeHomArray(Object* array);
inline uint8_t* HAEntryPtr(HomArray* array, int k) { return array->data + k * array->entrySize; }
inline const uint8_t* HAEntryPtr(const HomArray* array, int k) {
  return array->data + k * array->entrySize;
}
