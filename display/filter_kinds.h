#pragma once
#include <cstdint>

// The run-building filter types: how many internal rows make one output
// row, and the names display.par and the renderer's -f know them by.
struct FilterKind {
  int16_t type;
  const char* name;     // "NULL", "NHNV", "AHNV", "AHSV", "3", "4", "BOX4", ...
  const char* number;   // the type as digits where it is not the name itself, or null
  int16_t rowsPerLine;  // internal rows per output row
  int16_t extraRows;    // internal rows beyond rowsPerLine per output row
  int16_t rowSets;      // run-length coded row sets of the vertical filter
  int16_t wideSets;     // row sets with 32-bit sums (the box filters)
  int16_t coverBits;    // horizontal coverage in 1 / 2^coverBits pixel
  // Scan lines through the centres of the internal rows: the raster is moved
  // down half an internal row, so output row k samples at heights
  // k + (i + 0.5) / rowsPerLine. The other types sample at k + i / rowsPerLine.
  bool centred;
  // Each piece of a partly covered pixel is shaded at the centre of the part
  // it covers, not at the pixel centre or the nearest span end, so smooth
  // colour across an edge pixel is weighed as exactly as its coverage.
  bool coverShaded;
};

// The kind of a type; any type without one of its own works as AHNV.
const FilterKind* filterKindOf(int16_t type);
// By name, and by number too when `numbers` is set; null for other texts.
const FilterKind* filterKindByName(const char* text, bool numbers);
// The types run from kFirstFilterType up without a gap: a table of one entry
// per kind in the order of their types is indexed by filterKindIndex.
inline constexpr int16_t kFirstFilterType = -1;
inline constexpr int kFilterKindCount = 10;
// The index of filterKindOf(kind->type), 0 to kFilterKindCount - 1.
int filterKindIndex(const FilterKind* kind);
// Internal rows for `rows` output rows.
inline int32_t internalRows(const FilterKind* kind, int32_t rows) {
  return kind->rowsPerLine * rows + kind->extraRows;
}
