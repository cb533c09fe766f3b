/*
 * Puts bytes into a write stream, through its buffer or, for a file stream's items above cutOff,
 * straight to the descriptor. nextStoreItem only lends contiguous room, flushing when there is too
 * little; storeItem fills that room and consumes it with advanceStream.
 */
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "runtime/error.h"
#include "scene/stream.h"

uint8_t* nextStoreItem(Stream* stream, uint32_t n) {
  if (n == 0) {
    Error("nextStoreItem: item size is zero\n");
    return nullptr;
  }
  if (n <= stream->bufCnt) return stream->bufPtr;
  if (stream->flags & STREAM_STRING) {
    Error("nextStoreItem: attempt to write past EOS\n");
    stream->flags |= STREAM_ERROR | STREAM_EOS;
    return nullptr;
  }
  if (flushStream(stream) != 0) return nullptr;  // flushStream said why, or the stream had failed
  // The flush has just given back the whole buffer, so an item that still does not fit is larger
  // than bufSize and no retry could help.
  if (stream->bufCnt < n) {
    Error("nextStoreItem: item too big for stream buffer (%u > %d)\n", n, static_cast<int>(stream->bufCnt));
    stream->flags |= STREAM_ERROR;
    return nullptr;
  }
  return stream->bufPtr;
}

int storeItem(Stream* stream, const void* src, uint32_t n) {
  if (n == 0) {
    Error("storeItem: item size is zero\n");
    return 1;
  }
  const auto* from = static_cast<const uint8_t*>(src);
  if ((stream->flags & STREAM_FILE) && n > static_cast<uint32_t>(stream->cutOff)) {
    // Buffered bytes come before this item in the output, so they go out first.
    if (flushStream(stream) != 0) return 1;
    uint32_t done = 0;
    while (done < n) {
      uint32_t piece = n - done < kStreamMaxIo ? n - done : kStreamMaxIo;
      ssize_t wrote = ::write(stream->fd, from + done, piece);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) {
        Error("storeItem: error writing stream\n");
        stream->flags |= STREAM_ERROR;
        return 1;
      }
      // A pipe may take the piece in parts; the rest goes in the next call.
      done += static_cast<uint32_t>(wrote);
      // These bytes bypass advanceStream, so they are counted here, part by part; the count stays
      // right if a later write fails.
      stream->totBytes = static_cast<int32_t>(static_cast<uint32_t>(stream->totBytes) + static_cast<uint32_t>(wrote));
    }
    return 0;
  }
  uint8_t* slot = nextStoreItem(stream, n);
  if (slot == nullptr) return 1;
  std::memcpy(slot, from, n);
  advanceStream(stream, n);
  return 0;
}
