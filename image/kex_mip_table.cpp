/*
 * Moves the mip table between memory and its place right after the header, the same spot where
 * other formats keep their colour map.
 */
#include "image/kex_image.h"
#include "image/kex_io.h"
#include "runtime/error.h"

int KEXgetMipTable(KEXImage* image) {
  if (!seekTo(image->fd, kKexTablesAt)) {
    Error("KEXgetMipTable: Error seek\n");
    return 1;
  }
  // Unlike a colour map, a table that is cut short is an error, because the exact size is
  // required.
  if (readUpTo(image->fd, image->mipTable->bytes, kMipTableBytes) != kMipTableBytes) {
    Error("KEXgetMipTable: Error reading miptable\n");
    return 1;
  }
  if (image->swapped) KEXswapMipTable(image->mipTable);
  return 0;
}

int KEXputMipTable(KEXImage* image) {
  if (!seekTo(image->fd, kKexTablesAt)) {
    Error("KEXputMipTable: Error seek\n");
    return 1;
  }
  if (!writeAll(image->fd, image->mipTable->bytes, kMipTableBytes)) {
    Error("KEXputMipTable: Error writing miptable\n");
    return 1;
  }
  return 0;
}
