#pragma once
#include <cstdint>

#include "scene/attr_list.h"
#include "scene/fix_point.h"

struct Shader;
struct Dictionary;
struct Table;
struct TableAttr;

// Table attribute usages.
inline constexpr int16_t TU_HILITE = 1;
inline constexpr int16_t TU_TEXTURE = 2;
inline constexpr int16_t TU_ENVIR = 3;
inline constexpr int16_t TU_METAL = 4;
inline constexpr int16_t TU_SPOT = 6;
inline constexpr int16_t TU_SHADOW = 7;

// Table uses a loader is asked for (newTable's kind argument).
inline constexpr int TK_HILITE = 1;
inline constexpr int TK_TEXTURE = 2;  // textures and shadow maps
inline constexpr int TK_ENVIR = 3;
inline constexpr int TK_METAL = 4;
inline constexpr int TK_SPOT = 6;

// tdFlags: the descriptor's table flags plus run-time bits.
inline constexpr uint16_t WRAP = 0x1;
inline constexpr uint16_t LOAD_FAILED = 0x2;

// tFlags
inline constexpr uint32_t MIPMAPPED = 0x4;

// Library format codes of the table kinds.
inline constexpr int32_t TBL_MIPMAP = 8;
inline constexpr int32_t TBL_1DBYTE = 9;
inline constexpr int32_t TBL_1DRGBA8 = 10;
inline constexpr int32_t TBL_TXTRONLY = 20;

// Rows of a 4 x 4 float matrix, the first three columns used; null: none.
using EnvRotation = const float (*)[4];

// Texture form of a table: samples (s, t) at a 16.16 level and composites
// the texel over colour by its alpha.
using TableSampleFn = void (*)(Table* table, Fix1616 s, Fix1616 t, Fix1616 level, int wrap, uint8_t colour[4]);
// The 16.16 mip level of a footprint.
using TableFilterFn = Fix1616 (*)(Table* table, Fix1616 fu, Fix1616 fv);
// Environment form: sets the shader's envColour from a reflection vector
// (three 16.16 values whose integer parts are 4.12).
using EnvSampleFn = void (*)(Shader* shader, EnvRotation rotation, const Fix1616* vector);

// Common head of the loaded table kinds. A table has the texture form or
// the environment form of sampling, chosen by its use when it is loaded.
struct Table : Object {
  int32_t tblFormat;
  uint32_t tFlags;
  void (*kindFree)(Table* table);
  TableSampleFn sample;      // or null
  TableFilterFn filter;      // or null; must be called to pick a level when MIPMAPPED
  EnvSampleFn sampleEnvir;   // or null
  char* tblName;
  Dictionary* dict;  // the dictionary listing it, or null
};

// One-dimensional tables: tblCols x tblRows entries.
struct ByteTable : Table {
  int16_t tblRows;
  int16_t tblCols;
  int16_t lastNonZero;  // highlight tables: their length
  uint8_t* bytes;
};
struct RGBA8Table : Table {
  int16_t tblRows;
  int16_t tblCols;
  uint8_t* rgba;  // 4 bytes R, G, B, A per entry
};

inline int32_t tableEntries(const ByteTable* t) { return int32_t{t->tblRows} * t->tblCols; }
inline int32_t tableEntries(const RGBA8Table* t) { return int32_t{t->tblRows} * t->tblCols; }

// Loads (or shares) the table file of an attribute for a use; null when it
// cannot be loaded.
using NewTableFn = Table* (*)(TableAttr* attr, int kind, Dictionary* tables);

// The attribute built from a table descriptor (attrType ATTR_TABLE).
struct TableAttr : Attribute {
  int16_t descFlags;
  Attribute* nextAttr;  // the attribute the descriptor's link names (a reference), or null
  int16_t usage;
  uint16_t tdFlags;
  Fix1616 uScale, vScale;
  int32_t lightIndex;  // shadow maps: the light they darken
  int32_t uOffset, vOffset;
  NewTableFn newTable;    // null: no loader
  Table* table;           // one reference, or null
  Attribute* nextInList;  // link of a shader's texture or shadow list
  char* name;
};

inline bool isTableAttr(const Attribute* a) { return a != nullptr && a->attrType == ATTR_TABLE; }
