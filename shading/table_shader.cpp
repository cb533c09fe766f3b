/*
 * Connects a shader to its tables before shading. initTableShader sets the defaults and clears the
 * lists and feature bits, so it has to run before getShaderTables, which walks the attribute
 * chain, loads each table through loadTable and hooks it up by usage. Texture and shadow
 * attributes collect in lists, while for the other usages a later attribute replaces an earlier
 * one. loadSpotTables uses the same loader for the falloff tables of spot lights, without a
 * shader.
 */
#include "shading/table_shader.h"

#include "runtime/error.h"
#include "runtime/exit.h"
#include "scene/rt_light_list.h"
#include "shading/hilite_table.h"
#include "shading/table.h"

namespace {
inline constexpr int kBadTexListExit = 127;

// The attribute's table, loaded on its first use; null when it cannot be
// loaded. A failed attribute is not asked again, so a missing file is
// reported once.
Table* loadTable(TableAttr* attr, int kind, Dictionary* tables) {
  if (attr->table == nullptr && (attr->tdFlags & LOAD_FAILED) == 0 && attr->newTable != nullptr) {
    Table* table = attr->newTable(attr, kind, tables);
    if (table != nullptr) {
      // The loader may return a table that other attributes share, so each attribute holds its own
      // reference, which freeTableAttr gives back.
      takeRef(table);
      attr->table = table;
    }
  }
  if (attr->table == nullptr) attr->tdFlags |= LOAD_FAILED;
  return attr->table;
}

void hookHilite(Shader* shader, TableAttr* attr, Table* table) {
  if (table->tblFormat != TBL_1DBYTE) {
    Error("getShaderTables: highlight table %s is no byte table - ignored\n", attr->name ? attr->name : "");
    attr->tdFlags |= LOAD_FAILED;
    return;
  }
  auto* bytes = static_cast<ByteTable*>(table);
  // The table's length is its last non-zero entry, never more than it holds.
  const int32_t len = bytes->lastNonZero < tableEntries(bytes) ? bytes->lastNonZero : tableEntries(bytes);
  shader->hiliteAttr = attr;
  // The shader points straight into the table's bytes and takes no reference here; the attribute's
  // reference keeps them alive, so the attribute must outlast this use.
  shader->hiliteTbl = bytes->bytes;
  shader->hiliteLen = static_cast<int16_t>(len < 0 ? 0 : len);
  // The threshold depends on the length, so the value initTableShader worked out for the built-in
  // table no longer fits. The scale is still the one set there.
  shader->hiliteMin = hiliteMinOf(shader->hiliteLen, shader->hiliteScale);
}

void hookEnvir(Shader* shader, TableAttr* attr, Table* table) {
  if (table->sampleEnvir == nullptr) {
    Error("getShaderTables: environment table %s cannot be sampled - ignored\n", attr->name ? attr->name : "");
    attr->tdFlags |= LOAD_FAILED;
    return;
  }
  shader->envAttr = attr;
  // A one-dimensional environment is its entries; a cube map the table.
  shader->envTable = table->tblFormat == TBL_1DRGBA8 ? static_cast<const void*>(static_cast<RGBA8Table*>(table)->rgba)
                                                     : static_cast<const void*>(table);
  shader->features |= ENVMAP;
}

void hookMetal(Shader* shader, TableAttr* attr, Table* table) {
  if (table->tblFormat != TBL_1DRGBA8) {
    Error("getShaderTables: metal colour table %s is no RGBA8 table - ignored\n", attr->name ? attr->name : "");
    attr->tdFlags |= LOAD_FAILED;
    return;
  }
  shader->metalAttr = attr;
  shader->metalTbl = static_cast<RGBA8Table*>(table)->rgba;
  shader->features |= METAL_TABLE;
}

// Textures and shadow maps are sampled through the texture form.
bool sampleable(TableAttr* attr, Table* table, const char* what) {
  if (table->sample != nullptr) return true;
  Error("getShaderTables: %s table %s cannot be sampled - ignored\n", what, attr->name ? attr->name : "");
  attr->tdFlags |= LOAD_FAILED;
  return false;
}

void hookTable(Shader* shader, TableAttr* attr, Dictionary* tables) {
  switch (attr->usage) {
    case TU_HILITE:
      if (Table* t = loadTable(attr, TK_HILITE, tables)) hookHilite(shader, attr, t);
      break;
    case TU_TEXTURE:
      if (Table* t = loadTable(attr, TK_TEXTURE, tables); t != nullptr && sampleable(attr, t, "texture")) {
        // Prepending needs no tail pointer but reverses the chain's order. The link lives in the
        // attribute itself, so an attribute can be in one such list at a time.
        attr->nextInList = shader->texList;
        shader->texList = attr;
        shader->features |= TEXTURE;
      }
      break;
    case TU_SHADOW:
      if (Table* t = loadTable(attr, TK_TEXTURE, tables); t != nullptr && sampleable(attr, t, "shadow")) {
        attr->nextInList = shader->shadowList;
        shader->shadowList = attr;
        shader->features |= SHADOWS;
      }
      break;
    case TU_ENVIR:
      if (Table* t = loadTable(attr, TK_ENVIR, tables)) hookEnvir(shader, attr, t);
      break;
    case TU_METAL:
      if (Table* t = loadTable(attr, TK_METAL, tables)) hookMetal(shader, attr, t);
      break;
    default:
      break;
  }
}
}  // namespace

int16_t hiliteMinOf(int16_t hiliteLen, int32_t hiliteScale) {
  if (hiliteScale <= 0) return kOne412;
  // A length of 512 with a scale of 1024 gives 4096 - 2048 = 2048, which is half of the 4096 that
  // stands for 1.0.
  return static_cast<int16_t>(0x1000 - (int32_t{hiliteLen} * 4096) / hiliteScale);
}

void initTableShader(Shader* shader, int parallel, RTLightList* rtLights) {
  shader->texList = nullptr;
  shader->envAttr = nullptr;
  shader->hiliteAttr = nullptr;
  shader->metalAttr = nullptr;
  shader->shadowList = nullptr;
  shader->features = 0;
  shader->hiliteTbl = HIGHLITETAB1;
  shader->hiliteLen = defHiLiteTblLen;
  // An exponent of 4 gives 1024 and one of 12 gives 2048. At -4 or below the scale is zero or
  // negative, which hiliteMinOf catches before it divides.
  shader->hiliteScale = (int32_t{shader->expo} - 4) * 128 + 1024;
  shader->hiliteMin = hiliteMinOf(shader->hiliteLen, shader->hiliteScale);
  if (parallel != 0) shader->features |= PARALLEL;
  shader->lights = rtLights != nullptr ? rtLights->rtLights : nullptr;
  shader->nLights = rtLights != nullptr ? rtLights->rtCount : 0;
}

void getShaderTables(Shader* shader, Dictionary* tables) {
  // The chain goes on through table attributes only: any other attribute
  // has no link of its own to follow.
  for (Attribute* a = shader->tableList; isTableAttr(a); a = static_cast<TableAttr*>(a)->nextAttr)
    hookTable(shader, static_cast<TableAttr*>(a), tables);
  if ((shader->features & (TEXTURE | SHADOWS)) == 0) return;
  // The mask sets bits 6, 8, 9 and 10, one per span variable; 6 and 8 are the places of x and
  // depth in the span's current values. Bits already set are kept.
  shader->varMask |= 0x0740;  // x, depth, u, v
  // One mipmapped texture is enough to need footprints, so the search stops as soon as the bit is
  // set.
  for (Attribute* a = shader->texList; a != nullptr && (shader->features & FOOTPRINT) == 0;
       a = static_cast<TableAttr*>(a)->nextInList) {
    if (!isTableAttr(a)) {
      Error("getShaderTables: bad attr in txtr list\n");
      ourExit(kBadTexListExit);
    }
    const Table* t = static_cast<TableAttr*>(a)->table;
    if (t != nullptr && (t->tFlags & MIPMAPPED)) shader->features |= FOOTPRINT;
  }
}

int loadSpotTables(Attribute* tableAttr) {
  int failed = 0;
  for (Attribute* a = tableAttr; isTableAttr(a); a = static_cast<TableAttr*>(a)->nextAttr) {
    auto* attr = static_cast<TableAttr*>(a);
    // A failure does not end the walk, so the rest of the chain still gets loaded. An attribute
    // that failed earlier is not loaded again but still makes the result 1.
    if (attr->table == nullptr && loadTable(attr, TK_SPOT, nullptr) == nullptr) failed = 1;
  }
  return failed;
}
