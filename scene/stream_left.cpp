/*
 * Checks a record's length against the input before memory is spent on it. claimItem asks
 * bytesLeft first; a known answer settles the matter without reading, and an unknown one passes
 * the work to fetchGrowing, whose buffer becomes the spool.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "runtime/error.h"
#include "runtime/memory.h"
#include "scene/stream.h"

namespace {
// A first piece that any real record of this size fills at once; the buffer
// doubles from there, so what is allocated never exceeds twice what arrived.
constexpr uint32_t kFirstPiece = 64 * 1024;
}  // namespace

int64_t bytesLeft(const Stream* stream) {
  if (stream->flags & STREAM_STRING) return stream->bufCnt;
  if (!(stream->flags & STREAM_FILE) || !(stream->flags & STREAM_READ)) return -1;
  struct stat st;
  if (::fstat(stream->fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  off_t at = ::lseek(stream->fd, 0, SEEK_CUR);
  if (at < 0) return -1;
  // The descriptor stands past the buffered bytes, so those are added back. In a 1000-byte file
  // with the descriptor at 600 and 150 bytes unread, the result is 400 + 150 = 550.
  int64_t unread = static_cast<int64_t>(st.st_size) - static_cast<int64_t>(at);
  return stream->bufCnt + (unread > 0 ? unread : 0);
}

uint8_t* fetchGrowing(Stream* stream, uint32_t n) {
  uint32_t capacity = n < kFirstPiece ? n : kFirstPiece;
  auto* buffer = static_cast<uint8_t*>(getBytes(capacity));
  uint32_t got = 0;
  while (got < n) {
    if (got == capacity) {
      // Comparing by subtraction keeps capacity * 2 from overflowing. For n = 150000 the
      // capacities are 65536, 131072 and 150000.
      uint32_t bigger = n - capacity < capacity ? n : capacity * 2;
      auto* grown = static_cast<uint8_t*>(getBytes(bigger));
      std::memcpy(grown, buffer, got);
      freeBytes(buffer);
      buffer = grown;
      capacity = bigger;
    }
    uint32_t piece = capacity - got;
    if (fetchItem(stream, buffer + got, piece) != 0) break;
    got += piece;
  }
  if (got == n) return buffer;
  // Input that ends exactly between two pieces looks like a plain end to fetchItem, yet the item
  // is cut, so the error is raised here.
  if (got > 0 && !(stream->flags & STREAM_ERROR)) {
    Error("fetchItem: premature EOF (%d bytes requested)\n", static_cast<int>(n));
    stream->flags |= STREAM_ERROR;
  }
  freeBytes(buffer);
  return nullptr;
}

int claimItem(Stream* stream, uint32_t n, uint8_t** spool) {
  *spool = nullptr;
  if (n == 0) return 0;
  const int64_t left = bytesLeft(stream);
  if (left >= n) return 0;
  if (left >= 0) {
    // What fetchItem would find, told before the record is allocated.
    if (left > 0) {
      Error("fetchItem: premature EOF (%d bytes requested)\n", static_cast<int>(n));
      dumpStream(stream);
      stream->flags |= STREAM_ERROR;
    }
    // With nothing left at all this is an ordinary end of input: STREAM_EOS without an error or a
    // message.
    stream->flags |= STREAM_EOS;
    stream->bufCnt = 0;
    return 1;
  }
  *spool = fetchGrowing(stream, n);
  return *spool == nullptr ? 1 : 0;
}
