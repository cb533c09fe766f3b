#pragma once
#include <cstdint>

#include "image/image.h"
#include "image/mip_table.h"
#include "shading/table.h"

// Loading tables from native image files and sampling them.

// The attribute's table file, loaded along STBLPATH, or the table already
// loaded under its name; null when it cannot be loaded. The use (TK_*)
// picks the sampling methods of a freshly loaded table. Without a
// dictionary every load reads its file.
Table* newTable(TableAttr* attr, int use, Dictionary* tables);
// Free method of every loaded table: leaves the dictionary, then the kind's
// own free routine.
void freeTable(Object* table);

// Texels of every level in 16 KB blocks of 4096 texels R, G, B, A; texel
// rows bottom first (the file's top row is the last).
inline constexpr int32_t kMipBlockBytes = 16384;
inline constexpr int kMipBlockShift = 12;  // texels per block: 1 << 12
struct RGBA8MipMap : Table {
  int16_t nChunks;
  int16_t imgWidth, imgHeight;
  uint8_t** chunks;
  MipTable* mipTable;  // taken over from the image
  int16_t faceSize;    // side of one cube face: imgWidth / 6
};

// Usage 5: accepted by one-dimensional tables, no sampling.
inline constexpr int TK_UNUSED = 5;

// The kind builders read from the image prepared at level 0.
Table* newRGBA8MipMap(Image* image, int use);
Table* newRGBA8Table(Image* image, int use);
Table* newByteTable(Image* image, int use);
void freeRGBA8MipMap(Table* table);
void freeRGBA8Table(Table* table);
void freeByteTable(Table* table);

// One-dimensional tables hold at least this many entries: the lookups that
// index them (spot falloff, one-dimensional environment) assume 1024. A
// shorter file's last entry fills the rest.
inline constexpr int32_t kMinTableEntries = 1024;

// Level l's texel at (x, y), y counted from the bottom row.
inline const uint8_t* mipPixel(int32_t level, int32_t x, int32_t y, const RGBA8MipMap* table) {
  const uint32_t k = uint32_t(mipWidth(table->mipTable, level)) * uint32_t(y) + uint32_t(x) +
                     uint32_t(mipOffset(table->mipTable, level)) / 4;
  return table->chunks[k >> kMipBlockShift] + (k & 0xFFF) * 4;
}

void sampleMipMapTxtr(Table* table, Fix1616 s, Fix1616 t, Fix1616 level, int wrap, uint8_t colour[4]);
Fix1616 filterMipMapTxtr(Table* table, Fix1616 fu, Fix1616 fv);
void sampleMipMapEnvir(Shader* shader, EnvRotation rotation, const Fix1616* vector);
Fix1616 filterMipMapEnvir(Table* table, Fix1616 fu, Fix1616 fv);
void sampleOneDEnvir(Shader* shader, EnvRotation rotation, const Fix1616* vector);

// log2 of a 16.16 value, in 16.16: 0 below 1.0, 0x7FFFFFFF above 1024.0.
Fix1616 ourLog2(Fix1616 x);
// trunc(65536 log2(i + 1)) in single precision for i = 0..1023, then -1.
inline constexpr int kLogTblEntries = 1025;
const int32_t* logTbl();
