/*
 * Wraps the entries read by readOneDEntries in a table object, which owns them until
 * freeRGBA8Table.
 */
#include "runtime/error.h"
#include "runtime/memory.h"
#include "shading/one_d_read.h"
#include "shading/tables.h"

void freeRGBA8Table(Table* table) {
  auto* t = static_cast<RGBA8Table*>(table);
  freeBytes(t->rgba);
  freeBytes(t->tblName);
  freeBytes(t);
}

Table* newRGBA8Table(Image* image, int use) {
  // Reading comes before the object is made, so a failed read leaves nothing to free.
  uint8_t* rgba = readOneDEntries(image, 4, "newRGBA8Table", "rgba8Table");
  if (rgba == nullptr) return nullptr;
  auto* t = newObjectOf<RGBA8Table>(freeObject);
  t->kindFree = freeRGBA8Table;
  t->tblRows = static_cast<int16_t>(image->yres);
  t->tblCols = static_cast<int16_t>(image->xres);
  t->rgba = rgba;
  if (use == TK_ENVIR) {
    t->sampleEnvir = sampleOneDEnvir;
  } else if (use != TK_METAL && use != TK_UNUSED) {
    // An unknown use is reported, but the table is still returned.
    Error("Unknown table use: %d\n", use);
  }
  return t;
}
