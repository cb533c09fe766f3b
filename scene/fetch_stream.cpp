/*
 * Reads items from an input stream, which is either refilled from a descriptor or, as a string
 * stream, has only what its buffer holds. nextFetchItem lends a pointer into the buffer and
 * consumes nothing, so its caller must follow with advanceStream, while fetchItem copies the bytes
 * out and consumes them. Both tell a clean end, which sets STREAM_EOS alone, from an item cut
 * short, which sets STREAM_ERROR as well.
 */
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "runtime/error.h"
#include "scene/stream.h"

namespace {
constexpr int32_t kFailed = STREAM_ERROR | STREAM_EOS;

uint8_t* endOfStream(Stream* stream) {
  stream->flags |= STREAM_EOS;
  stream->bufCnt = 0;
  return nullptr;
}

uint8_t* prematureEnd(Stream* stream, uint32_t requested) {
  Error("nextFetchItem: premature EOF (%d bytes requested)\n", static_cast<int>(requested));
  dumpStream(stream);
  stream->flags |= STREAM_ERROR;
  return endOfStream(stream);
}
}  // namespace

uint8_t* nextFetchItem(Stream* stream, uint32_t n) {
  if (stream->flags & kFailed) return nullptr;
  if (n <= stream->bufCnt) return stream->bufPtr;
  if (stream->flags & STREAM_STRING) {
    if (stream->bufCnt == 0) return endOfStream(stream);
    return prematureEnd(stream, n);
  }
  if (n > static_cast<uint32_t>(stream->bufSize)) {
    Error("nextFetchItem: item too big for stream buffer (%u > %d)\n", n, stream->bufSize);
    stream->flags |= STREAM_ERROR;
    return nullptr;
  }
  uint32_t kept = stream->bufCnt;
  // The unread tail moves to the front so that the refill lands right behind it and the item is
  // contiguous. With 10 bytes kept in a 100-byte buffer and n = 30, up to 90 are read and 20 are
  // enough. Pointers lent earlier no longer show the same bytes.
  std::memmove(stream->bufBase, stream->bufPtr, kept);
  stream->bufPtr = stream->bufBase;
  uint32_t got = readStream(stream, stream->bufBase + kept, static_cast<uint32_t>(stream->bufSize) - kept);
  if (got >= n - kept) {
    stream->bufCnt = kept + got;
    return stream->bufBase;
  }
  if (kept == 0 && got == 0) return endOfStream(stream);
  return prematureEnd(stream, n - kept);
}

int fetchItem(Stream* stream, void* dest, uint32_t n) {
  if (stream->flags & kFailed) return 1;
  auto* out = static_cast<uint8_t*>(dest);
  if (stream->bufCnt >= n) {
    std::memcpy(out, stream->bufPtr, n);
    advanceStream(stream, n);
    return 0;
  }
  uint32_t copied = stream->bufCnt;
  std::memcpy(out, stream->bufPtr, copied);
  advanceStream(stream, copied);
  uint32_t rest = n - copied;
  if (stream->flags & STREAM_FILE) {
    // The buffer is empty by now, so a remainder above cutOff is read straight into dest; this
    // path adds to totBytes itself.
    if (rest > static_cast<uint32_t>(stream->cutOff)) {
      uint32_t got = readStream(stream, out + copied, rest);
      stream->totBytes = static_cast<int32_t>(static_cast<uint32_t>(stream->totBytes) + got);
      if (got == rest) return 0;
      // Taking off what did arrive lets the test below recognise a partial item.
      rest -= got;
    } else if (uint8_t* item = nextFetchItem(stream, rest); item != nullptr) {
      std::memcpy(out + copied, item, rest);
      advanceStream(stream, rest);
      return 0;
    }
  }
  // Nothing of the item at all is a clean end of the stream; part of it is not.
  if (!(stream->flags & STREAM_ERROR) && rest < n) {
    // This also catches an item whose first bytes were the last in the buffer: with n = 20 and 5
    // copied, nextFetchItem sees a clean end, but rest is 15, less than 20.
    Error("fetchItem: premature EOF (%d bytes requested)\n", static_cast<int>(n));
    dumpStream(stream);
    stream->flags |= STREAM_ERROR;
  }
  stream->flags |= STREAM_EOS;
  stream->bufCnt = 0;
  return 1;
}

uint32_t readStream(Stream* stream, void* dest, uint32_t n) {
  if (!(stream->flags & STREAM_READ)) {
    Error("readStream: not an input stream\n");
    stream->flags |= STREAM_ERROR;
    return 0;
  }
  auto* out = static_cast<uint8_t*>(dest);
  uint32_t total = 0;
  while (total < n) {
    uint32_t ask = n - total < kStreamMaxIo ? n - total : kStreamMaxIo;
    ssize_t got = ::read(stream->fd, out + total, ask);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      Error("readStream: error reading stream\n");
      stream->flags |= STREAM_ERROR;
      return 0;
    }
    // A short read only continues the loop; just a read of 0 bytes ends it early.
    if (got == 0) break;
    total += static_cast<uint32_t>(got);
  }
  // After a partial read the flag stays clear, so the caller can judge the count; a request for 0
  // bytes does not mark the end either.
  if (total == 0 && n > 0) stream->flags |= STREAM_EOS;
  return total;
}
