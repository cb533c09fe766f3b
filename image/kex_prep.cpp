/*
 * Readies an open KEXImage for one pass over a level, for reading or writing. A read pass copies
 * header fields into the image, works out the level's size and file position, seeks there and
 * restarts the stream. A write pass runs the other way: it fills the header and mip table from the
 * image, writes them out and then seeks to where the rows belong. A pipe or device gets the header
 * alone, with no seek. Both entry points return 0, or 1 after an error message.
 */
#include <cstdint>

#include "image/kex_image.h"
#include "image/kex_io.h"
#include "runtime/error.h"

namespace {
bool isMipMap(int32_t stored) {
  return stored == KEXIMG_MIPMAP || stored == KEXIMG_MIPMAP_R_TXTR_ONLY;
}

int illegalLevel(const char* who, int32_t level) {
  Error("%s: Illegal level selection (%d)\n", who, level);
  return 1;
}

// Where a read pass starts, or -1 for an illegal level; sets the size.
int64_t readPosition(KEXImage* image, int32_t level) {
  KEXHeader* h = image->header;
  int32_t stored = kexStored(image);
  bool indexRuns = stored == KEXIMG_2RUN || stored == KEXIMG_2RUNMAP;
  // Level -1 asks for the colours of an index-run image instead of its pixels. The header in
  // memory is switched to KEXIMG_COLORMAP and the size becomes one column of cmapLen rows, so a
  // 256-entry map reads as 1 x 256.
  if (indexRuns && level == -1) {
    image->xres = 1;
    image->yres = image->cmapLen;
    setKexFormat(h, KEXIMG_COLORMAP);
    image->cmapRow = 0;
    return kKexTablesAt;
  }
  if (isMipMap(stored)) {
    int32_t count = mipCount(image->mipTable);
    // An empty table still lets level 0 succeed, as a 0 x 0 image. Without this case the check
    // below would refuse it, since level 0 is not under a count of 0.
    if (count == 0 && level == 0) {
      image->xres = image->yres = 0;
      return kKexMipDataAt;
    }
    // The table has room for 15 levels whatever count the file claims.
    if (level < 0 || level >= count || level >= kMipMaxLevels) return -1;
    image->xres = mipWidth(image->mipTable, level);
    image->yres = mipHeight(image->mipTable, level);
    // Table offsets count from the start of the mip data, so an offset of 0 lands on kKexMipDataAt
    // itself.
    return kKexMipDataAt + int64_t{mipOffset(image->mipTable, level)};
  }
  if (level != 0) return -1;
  if (stored == KEXIMG_COLORMAP) {
    image->xres = 1;
    image->yres = image->cmapLen;
    image->cmapRow = 0;
    return kKexMapDataAt;
  }
  image->xres = kexWidth(h);
  image->yres = kexHeight(h);
  return stored == KEXIMG_2RUNMAP ? kKexMapDataAt : kKexTablesAt;
}

// Enters a mip level into the table; levels come in order 0, 1, 2 ...
bool addMipLevel(KEXImage* image, int32_t level) {
  MipTable* t = image->mipTable;
  int64_t bytes = int64_t{image->xres} * image->yres * 4;
  // Level 0 starts the table afresh with count 1, offset 0 and a byte total for this level alone.
  // The header's width and height come from this level; the later ones leave them as they are.
  if (level == 0) {
    setKexWidth(image->header, static_cast<int16_t>(image->xres));
    setKexHeight(image->header, static_cast<int16_t>(image->yres));
    setMipCount(t, 1);
    setMipScale(t, 0);
    setMipEntry(t, 0, static_cast<int16_t>(image->xres), static_cast<int16_t>(image->yres), 0);
    setMipDataBytes(t, static_cast<int32_t>(bytes));
    return true;
  }
  // A level's offset is derived from the entry before it, so none may be skipped. With levels 0
  // and 1 entered the count is 2, and level 3 is refused.
  if (level >= kMipMaxLevels || level != mipCount(t)) return false;
  // With level 0 at 256 x 256 and level 1 at 128 x 128, below is 262144. Level 1 gets offset 0 +
  // 262144, and the data total grows to 262144 + 65536 = 327680.
  int64_t below = int64_t{mipWidth(t, level - 1)} * mipHeight(t, level - 1) * 4;
  setMipCount(t, static_cast<int16_t>(level + 1));
  setMipEntry(t, level, static_cast<int16_t>(image->xres), static_cast<int16_t>(image->yres),
              static_cast<int32_t>(mipOffset(t, level - 1) + below));
  setMipDataBytes(t, static_cast<int32_t>(mipDataBytes(t) + bytes));
  return true;
}
}  // namespace

// The level, offsets, title and date are stored before the level is checked, so a refused call has
// already changed them. xres and yres are results here, whereas KEXprepWriteImage takes them from
// the caller.
int KEXprepReadImage(Image* base, int32_t level) {
  KEXImage* image = asKEX(base);
  KEXHeader* h = image->header;
  image->level = level;
  image->xoff = kexXOffset(h);
  image->yoff = kexYOffset(h);
  getKexText(h, kex_at::label, sizeof image->title, image->title);
  getKexText(h, kex_at::date, kex_at::dateSize + 1, image->date);
  int64_t position = readPosition(image, level);
  if (position < 0) return illegalLevel("KEXprepReadImage", level);
  if (!seekTo(image->fd, position)) {
    Error("KEXprepReadImage: Error seek\n");
    return 1;
  }
  // Items read ahead belong to the old position.
  if (image->stream != nullptr && image->mode == IMAGE_MODE_READ)
    openFileStream(image->stream, image->fd, 0);
  return 0;
}

int KEXprepWriteImage(Image* base, int32_t level) {
  KEXImage* image = asKEX(base);
  KEXHeader* h = image->header;
  image->level = level;
  int32_t stored = IMG2KEXformat(image->format);
  setKexFormat(h, static_cast<int16_t>(stored));
  setKexXOffset(h, static_cast<int16_t>(image->xoff));
  setKexYOffset(h, static_cast<int16_t>(image->yoff));
  setKexText(h, kex_at::label, kex_at::labelSize, image->title);
  setKexText(h, kex_at::date, kex_at::dateSize, image->date);
  // The header keeps sizes in 16 bits; a larger one would make an unreadable file.
  if (image->xres < 0 || image->xres > INT16_MAX || image->yres < 0 || image->yres > INT16_MAX) {
    Error("KEXprepWriteImage: Error image size (%d) (%d) does not fit\n", image->xres, image->yres);
    return 1;
  }
  int64_t position = kKexTablesAt;
  if (isMipMap(stored)) {
    // The size check has passed by now, so the 16-bit casts in addMipLevel keep the values whole.
    // The entry must exist before its offset can be read for the position.
    if (!addMipLevel(image, level)) return illegalLevel("KEXprepWriteImage", level);
    position = kKexMipDataAt + int64_t{mipOffset(image->mipTable, level)};
  } else {
    if (level != 0) return illegalLevel("KEXprepWriteImage", level);
    if (stored == KEXIMG_COLORMAP) {
      // A colour map is a single column, so its length is yres, matching what readPosition hands
      // back.
      setKexCMapLen(h, image->yres);
      position = kKexMapDataAt;
    } else {
      setKexWidth(h, static_cast<int16_t>(image->xres));
      setKexHeight(h, static_cast<int16_t>(image->yres));
      if (stored == KEXIMG_2RUNMAP) position = kKexMapDataAt;
    }
  }
  // A pipe or device takes the header and then the pixels, once and in
  // order: the formats whose tables are completed later need a file.
  if (image->sequential) {
    const bool tables = isMipMap(stored) || stored == KEXIMG_COLORMAP || stored == KEXIMG_2RUNMAP;
    if (tables || image->prepared) {
      Error("KEXprepWriteImage: '%s' is a pipe or device; %s is written with seeks: name a file\n", image->name,
            tables ? "an image with a colour map or mip levels" : "an image written twice");
      return 1;
    }
    // Set before the header goes out, so even a failed write uses up the single pass.
    image->prepared = 1;
    return KEXputHeader(image);
  }
  // Rows of the level before are still buffered; they go where the file is now.
  KEXflushImage(image);
  if (KEXputHeader(image) != 0) return 1;
  if (isMipMap(stored) && KEXputMipTable(image) != 0) return 1;
  if ((stored == KEXIMG_COLORMAP || stored == KEXIMG_2RUNMAP) && KEXputCMap(image) != 0) return 1;
  // Writing the header and tables moves the descriptor, so the seek has to come last for the rows
  // to land at this level's position.
  if (!seekTo(image->fd, position)) {
    Error("KEXprepWriteImage: Error seek\n");
    return 1;
  }
  return 0;
}
