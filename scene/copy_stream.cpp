/*
 * Copies n bytes between streams in pieces no larger than the source's buffer, because a refill
 * cannot deliver a bigger item.
 */
#include "runtime/error.h"
#include "scene/stream.h"

int copyItem(Stream* src, Stream* dst, uint32_t n) {
  while (n > 0) {
    uint32_t piece = n < static_cast<uint32_t>(src->bufSize) ? n : static_cast<uint32_t>(src->bufSize);
    uint8_t* p = nextFetchItem(src, piece);
    if (p == nullptr) {
      // Even a clean end is an error here, since the caller asked for n bytes and some are still
      // due.
      if (!(src->flags & STREAM_ERROR)) {
        Error("copyItem: premature EOF\n");
        src->flags |= STREAM_ERROR;
      }
      return 1;
    }
    advanceStream(src, piece);
    if (storeItem(dst, p, piece) != 0) return 1;
    n -= piece;
  }
  return 0;
}
