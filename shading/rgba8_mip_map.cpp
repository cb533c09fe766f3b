#include <sys/stat.h>

#include "image/kex_image.h"
#include "image/kex_io.h"
#include "runtime/error.h"
#include "runtime/exit.h"
#include "runtime/memory.h"
#include "shading/tables.h"

namespace {
inline constexpr int kIllegalUseExit = 50;

// Every level must lie inside the texel store, on whole texels, so that no
// lookup can leave it, and the store must fit the 16-bit block count.
bool mipTableSound(const MipTable* mt) {
  const int16_t count = mipCount(mt);
  const int64_t dataBytes = mipDataBytes(mt);
  if (count < 1 || count > kMipMaxLevels || dataBytes <= 0) return false;
  if ((dataBytes + kMipBlockBytes - 1) / kMipBlockBytes > INT16_MAX) return false;
  for (int32_t l = 0; l < count; ++l) {
    const int64_t w = mipWidth(mt, l), h = mipHeight(mt, l), offset = mipOffset(mt, l);
    if (w < 1 || h < 1 || offset < 0 || offset % 4 != 0 || offset + w * h * 4 > dataBytes) return false;
  }
  return true;
}

int64_t fileSize(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 ? int64_t(st.st_size) : -1;
}

// Bytes of the chunked store from byte offset `at` on, read from fd; false
// on a short read. A texel never straddles two blocks.
bool readIntoStore(RGBA8MipMap* mm, int fd, int64_t at, int64_t n) {
  while (n > 0) {
    const int64_t inBlock = at % kMipBlockBytes;
    const int64_t piece = n < kMipBlockBytes - inBlock ? n : kMipBlockBytes - inBlock;
    uint8_t* dest = mm->chunks[at / kMipBlockBytes] + inBlock;
    if (readUpTo(fd, dest, size_t(piece)) != piece) return false;
    at += piece;
    n -= piece;
  }
  return true;
}

// The levels follow one another from where the image was prepared; each
// file row lands upside down, bottom row first.
bool readLevels(RGBA8MipMap* mm, int fd) {
  const MipTable* mt = mm->mipTable;
  for (int32_t l = 0; l < mipCount(mt); ++l) {
    const int64_t w = mipWidth(mt, l), h = mipHeight(mt, l), offset = mipOffset(mt, l);
    for (int64_t r = 0; r < h; ++r)
      if (!readIntoStore(mm, fd, (h - 1 - r) * w * 4 + offset, w * 4)) return false;
  }
  return true;
}
}  // namespace

void freeRGBA8MipMap(Table* table) {
  auto* mm = static_cast<RGBA8MipMap*>(table);
  freeMipTable(mm->mipTable);
  if (mm->chunks != nullptr) {
    for (int i = 0; i < mm->nChunks; ++i) freeBytes(mm->chunks[i]);
    freeBytes(mm->chunks);
  }
  freeBytes(mm->tblName);
  freeBytes(mm);
}

Table* newRGBA8MipMap(Image* image, int use) {
  auto* mm = newObjectOf<RGBA8MipMap>(freeObject);
  mm->kindFree = freeRGBA8MipMap;
  mm->imgWidth = static_cast<int16_t>(image->xres);
  mm->imgHeight = static_cast<int16_t>(image->yres);
  mm->faceSize = static_cast<int16_t>(mm->imgWidth / 6);
  mm->mipTable = image->mipTable;
  image->mipTable = nullptr;
  if (mm->mipTable == nullptr || !mipTableSound(mm->mipTable)) {
    Error("newRGBA8MipMap: Error bad mip table in '%s'\n", image->name);
    freeRGBA8MipMap(mm);
    return nullptr;
  }
  // A file too short for its texels is found before their store is made.
  if (mipDataBytes(mm->mipTable) > fileSize(image->fd) - kKexMipDataAt) {
    Error("newRGBA8MipMap: Error reading mip map\n");
    freeRGBA8MipMap(mm);
    return nullptr;
  }
  if (mipCount(mm->mipTable) > 1) mm->tFlags |= MIPMAPPED;
  const int32_t dataBytes = mipDataBytes(mm->mipTable);
  const int16_t nChunks = static_cast<int16_t>((dataBytes + kMipBlockBytes - 1) / kMipBlockBytes);
  mm->chunks = static_cast<uint8_t**>(getBytes(uint32_t(nChunks) * sizeof(uint8_t*)));
  for (int i = 0; i < nChunks; ++i) mm->chunks[i] = static_cast<uint8_t*>(getBytes(kMipBlockBytes));
  mm->nChunks = nChunks;
  if (!readLevels(mm, image->fd)) {
    Error("newRGBA8MipMap: Error reading mip map\n");
    freeRGBA8MipMap(mm);
    return nullptr;
  }
  if (use == TK_TEXTURE) {
    mm->sample = sampleMipMapTxtr;
    mm->filter = filterMipMapTxtr;
  } else if (use == TK_ENVIR) {
    mm->sampleEnvir = sampleMipMapEnvir;
    mm->filter = filterMipMapEnvir;
  } else {
    Error("newRGBA8MipMap: Illegal table use: %d\n", use);
    ourExit(kIllegalUseExit);
  }
  return mm;
}
