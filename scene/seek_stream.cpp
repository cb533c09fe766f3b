/*
 * Moves a stream's position without handing the bytes over. seekStream works by pointer arithmetic
 * on a string, by lseek on a file, and by pushing bytes through the buffer where the descriptor
 * cannot seek, which is the work of pipeSeek. skipItem builds on it: it first tries the buffer,
 * then a relative seek, and finally checks that the input really held the bytes.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "runtime/error.h"
#include "scene/stream.h"

namespace {
// Descriptors 0 and 1 count as pipes even when redirected to a regular file, so seekStream does
// not call lseek on them.
bool isStandardStream(const Stream* stream) { return stream->fd == 0 || stream->fd == 1; }

// Bytes of a regular file behind the stream, or -1 when it is no regular file.
long long regularFileSize(const Stream* stream) {
  struct stat st;
  if (::fstat(stream->fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<long long>(st.st_size);
}

// offset is what still has to pass through the buffer, requested what the caller asked for; for a
// read they differ by the read-ahead seekStream has just dropped. pipeSeek counts only offset, so
// the total is rebuilt here from the old position.
int32_t skipByReading(Stream* stream, int32_t offset, int mode, int32_t requested) {
  int32_t before = stream->totBytes;
  if (pipeSeek(stream, offset, mode) != 0) {
    stream->totBytes = before;
    return -1;
  }
  stream->totBytes = static_cast<int32_t>(static_cast<uint32_t>(before) + static_cast<uint32_t>(requested));
  return stream->totBytes;
}
}  // namespace

int pipeSeek(Stream* stream, int32_t offset, int mode) {
  if (mode == 0) {
    Error("pipeSeek: cannot seek relative to stream begin\n");
    stream->flags |= STREAM_ERROR;
    return -1;
  }
  if (offset < 0) {
    Error("pipeSeek: cannot seek backwards (%ld)\n", static_cast<long>(offset));
    stream->flags |= STREAM_ERROR;
    return -1;
  }
  uint32_t left = static_cast<uint32_t>(offset);
  while (left > 0) {
    // A piece is at most one buffer, the most that can be had as contiguous bytes. Skipping 10000
    // bytes with a 4096-byte buffer takes 4096, 4096 and 1808.
    uint32_t piece = left < static_cast<uint32_t>(stream->bufSize) ? left : static_cast<uint32_t>(stream->bufSize);
    uint8_t* p;
    if (stream->flags & STREAM_READ) {
      p = nextFetchItem(stream, piece);
    } else {
      p = nextStoreItem(stream, piece);
      if (p != nullptr) std::memset(p, 0, piece);  // skipped output bytes are written as zeros
    }
    if (p == nullptr) break;  // an early end leaves STREAM_EOS for the next fetch
    advanceStream(stream, piece);
    left -= piece;
  }
  // Input that merely ran out still gives 0; the caller has to look at STREAM_EOS, as skipItem
  // does.
  return (stream->flags & STREAM_ERROR) ? -1 : 0;
}

int32_t seekStream(Stream* stream, int32_t offset, int mode) {
  if (stream->flags & STREAM_ERROR) return -1;
  if (mode != 0 && mode != 1) {
    Error("seekStream: unknown seek mode (%d)\n", mode);
    return -1;
  }
  if (stream->flags & STREAM_STRING) {
    // bufCnt counts what lies ahead, so bufSize - bufCnt is the current offset. In a 100-byte
    // string with 40 left, a relative seek of 10 gives 10 + 60 = 70.
    long long target = mode == 0 ? offset : static_cast<long long>(offset) + (stream->bufSize - static_cast<long long>(stream->bufCnt));
    if (target < 0 || target >= stream->bufSize) {
      Error("seekStream: (%ld) not in string\n", static_cast<long>(target));
      stream->bufCnt = 0;
      stream->flags |= STREAM_ERROR;
      return -1;
    }
    stream->bufPtr = stream->bufBase + target;
    stream->bufCnt = static_cast<uint32_t>(stream->bufSize - target);
    return static_cast<int32_t>(target);
  }
  bool reading = (stream->flags & STREAM_READ) != 0;
  // A short forward skip on a pipe is taken from the read-ahead, which
  // dropping the buffer would lose.
  if (reading && mode == 1 && isStandardStream(stream) && offset >= 0 &&
      static_cast<uint32_t>(offset) <= stream->bufCnt) {
    advanceStream(stream, static_cast<uint32_t>(offset));
    return stream->totBytes;
  }
  // Pending output belongs at the old position, so it must be written before the descriptor moves.
  if ((stream->flags & STREAM_WRITE) && flushStream(stream) != 0) return -1;
  int32_t adjusted = offset;
  // The descriptor is already past the read-ahead. With 30 bytes unread, a relative seek of 50
  // moves it by 20, and one of 10 moves it back by 20.
  if (reading && mode == 1) adjusted = static_cast<int32_t>(offset - static_cast<int64_t>(stream->bufCnt));
  // A bufCnt of 0 suits both directions: a reader has to refill, and the next store calls
  // flushStream, which finds nothing pending and restores the full room.
  stream->bufPtr = stream->bufBase;
  stream->bufCnt = 0;
  if (isStandardStream(stream)) return skipByReading(stream, adjusted, mode, offset);
  off_t reached = ::lseek(stream->fd, adjusted, mode == 0 ? SEEK_SET : SEEK_CUR);
  if (reached == -1 && errno == ESPIPE && mode == 1) {
    // A pipe on another descriptor (a named pipe, /dev/fd/N) is skipped like standard input.
    return skipByReading(stream, adjusted, mode, offset);
  }
  if (reached == -1) {
    Error("seekStream: file seek error (%ld)\n", static_cast<long>(adjusted));
    stream->flags |= STREAM_ERROR;
    return -1;
  }
  stream->totBytes = static_cast<int32_t>(reached);
  return stream->totBytes;
}

int skipItem(Stream* stream, uint32_t n) {
  if (stream->flags & (STREAM_ERROR | STREAM_EOS)) return 1;
  if (n <= stream->bufCnt) {
    advanceStream(stream, n);
    return 0;
  }
  int32_t start = stream->totBytes;
  // The limit is tested first because a larger n would turn negative in the cast.
  if (n > kStreamMaxIo || seekStream(stream, static_cast<int32_t>(n), 1) < 0) {
    // A failure that already set STREAM_ERROR has been reported; this covers the silent ones, such
    // as an n above the limit.
    if (!(stream->flags & STREAM_ERROR)) {
      Error("skipItem: cannot skip %u bytes at offset %ld\n", n, static_cast<long>(start));
      stream->flags |= STREAM_ERROR;
    }
    stream->flags |= STREAM_EOS;
    return 1;
  }
  // A seek may pass the end of a file without complaint; the item was not all there.
  bool ended = (stream->flags & STREAM_EOS) != 0;
  if (!ended && (stream->flags & STREAM_FILE) && (stream->flags & STREAM_READ)) {
    long long size = regularFileSize(stream);
    // In a 1000-byte file at offset 900, a skip of 200 lands at 1100 and fails, while one of 100
    // stops exactly at the end and passes. A size of -1 decides nothing.
    ended = size >= 0 && stream->totBytes > size;
  }
  if (ended) {
    Error("skipItem: premature EOF (%u bytes requested at offset %ld)\n", n, static_cast<long>(start));
    stream->flags |= STREAM_ERROR | STREAM_EOS;
    stream->bufCnt = 0;
    return 1;
  }
  return 0;
}
