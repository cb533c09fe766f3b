/*
 * Holds the constant table of filter kinds and finds its rows by type or by name; the pointers
 * handed out lead into that table.
 */
#include "display/filter_kinds.h"

#include <cstring>
#include <iterator>

namespace {
constexpr FilterKind kKinds[] = {
    {-1, "NULL", nullptr, 1, 0, 0, 0, 4, false, false},
    {0, "NHNV", "0", 1, 0, 0, 0, 0, false, false},
    {1, "AHNV", "1", 1, 0, 0, 0, 4, false, false},
    {2, "AHSV", "2", 2, 1, 1, 0, 4, false, false},
    {3, "3", nullptr, 3, 1, 1, 0, 4, false, false},
    {4, "4", nullptr, 4, 3, 2, 0, 4, false, false},
    // Box filters: N sub-rows per output row, none shared, equal weights.
    {5, "BOX4", "5", 4, 0, 0, 1, 4, true, true},
    {6, "BOX16", "6", 16, 0, 0, 1, 4, true, true},
    {7, "BOX4F", "7", 4, 0, 0, 1, 8, true, true},
    {8, "BOX16F", "8", 16, 0, 0, 1, 8, true, true},
};
// Types start at -1, so type 1 sits in row 2.
constexpr const FilterKind& kAHNV = kKinds[2];

constexpr bool typesRunWithoutGap() {
  for (size_t i = 0; i < std::size(kKinds); ++i)
    if (kKinds[i].type != kFirstFilterType + int(i)) return false;
  return true;
}
static_assert(std::size(kKinds) == kFilterKindCount && typesRunWithoutGap(),
              "kFilterKindCount kinds, their types counted up from kFirstFilterType");
}  // namespace

// An unknown type, such as 9, gets the AHNV row, so the result is never null.
const FilterKind* filterKindOf(int16_t type) {
  for (const FilterKind& k : kKinds)
    if (k.type == type) return &k;
  return &kAHNV;
}

// Searches by type before subtracting, so a copy of a row also gives a valid index.
int filterKindIndex(const FilterKind* kind) { return int(filterKindOf(kind->type) - kKinds); }

// Case counts; "3" and "4" match as names even with numbers false, but "5" needs it true.
const FilterKind* filterKindByName(const char* text, bool numbers) {
  for (const FilterKind& k : kKinds) {
    if (std::strcmp(k.name, text) == 0) return &k;
    if (numbers && k.number != nullptr && std::strcmp(k.number, text) == 0) return &k;
  }
  return nullptr;
}
