/*
 * Reverses the byte order of the numeric fields of KEX headers, mip tables and colour maps in
 * place. Each swap undoes itself, so swapping a record twice brings back the order it had before.
 */
#include <utility>

#include "image/kex_image.h"

void KEXshortswap(uint8_t* field) { std::swap(field[0], field[1]); }

// Bytes 11 22 33 44 become 44 33 22 11.
void KEXlongswap(uint8_t* field) {
  std::swap(field[0], field[3]);
  std::swap(field[1], field[2]);
}

void KEXswapHeader(KEXHeader* header) {
  uint8_t* h = header->bytes;
  // The reserved 16-bit fields at 0xA4, 0xA6 and 0xAA and the texts stay as they are.
  KEXlongswap(h + kex_at::magic);
  KEXshortswap(h + kex_at::version);
  KEXshortswap(h + kex_at::height);
  KEXshortswap(h + kex_at::width);
  KEXlongswap(h + kex_at::reserved32);
  KEXshortswap(h + kex_at::reserved16);
  KEXshortswap(h + kex_at::xoffset);
  KEXshortswap(h + kex_at::yoffset);
  KEXlongswap(h + kex_at::cmaplen);
  KEXlongswap(h + kex_at::cmapptr);
  KEXshortswap(h + kex_at::format);
}

void KEXswapMipTable(MipTable* table) {
  uint8_t* t = table->bytes;
  KEXshortswap(t + mip_at::count);
  KEXshortswap(t + mip_at::scale);
  KEXlongswap(t + mip_at::bias);
  KEXlongswap(t + mip_at::dataBytes);
  // Every entry is swapped whatever the count says, so it does not matter which byte order the
  // count is in.
  for (int32_t i = 0; i < kMipMaxLevels; ++i) {
    uint8_t* entry = t + mipEntryAt(i);
    KEXshortswap(entry + mip_at::width);
    KEXshortswap(entry + mip_at::height);
    KEXlongswap(entry + mip_at::offset);
  }
}

void KEXswapCMap(uint8_t* cmap) {
  for (int32_t i = 0; i < kKexCMapEntries; ++i) KEXlongswap(cmap + 4 * i);
}
