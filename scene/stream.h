#pragma once
#include <cstdint>

#include "runtime/object.h"
#include "scene/stream_bytes.h"

// Buffered byte stream over a file descriptor or a memory string. Every
// packet reader and writer goes through it.
struct Stream : Object {
  int32_t flags;
  uint8_t* bufBase;   // start of the buffer (string stream: the string)
  uint8_t* bufPtr;    // current position in the buffer
  int32_t bufSize;    // capacity (string stream: the string's length)
  uint32_t bufCnt;    // read: unread bytes buffered; write: room left
  int32_t cutOff;     // file streams move larger items around the buffer
  int32_t fd;         // file streams; -1 for string streams
  Stream* next;       // next-outer source on a packet filter's include stack
  int32_t totBytes;   // bytes consumed or produced so far: the logical position
};

inline constexpr int32_t STREAM_STRING = 0x01;
inline constexpr int32_t STREAM_FILE = 0x02;
inline constexpr int32_t STREAM_ERROR = 0x04;
inline constexpr int32_t STREAM_EOS = 0x08;
inline constexpr int32_t STREAM_READ = 0x10;
inline constexpr int32_t STREAM_WRITE = 0x20;
inline constexpr int32_t STREAM_OWNBUF = 0x40;

// Read and write requests and buffers never exceed a signed 32-bit count.
inline constexpr uint32_t kStreamMaxIo = 0x7fffffff;
inline constexpr int32_t kStreamMaxCutOff = 2048;

// Opening and closing. The mode is STREAM_READ and/or STREAM_WRITE. Neither
// open nor close touches the descriptor's ownership: the caller closes it.
Stream* fOpenStream(int fd, int32_t bufSize, int mode);
Stream* sOpenStream(void* string, int32_t length, int mode);  // null string: owned buffer
void closeStream(Stream* stream);
int flushStream(Stream* stream);                  // 0 or 1
int fillBuf(Stream* stream);                      // next byte or -1
int flushBuf(Stream* stream, int c);              // c & 0xff or -1

// Fetching. nextFetchItem does not consume: the caller advances by n.
int fetchItem(Stream* stream, void* dest, uint32_t n);        // 0 or 1
uint8_t* nextFetchItem(Stream* stream, uint32_t n);
uint32_t readStream(Stream* stream, void* dest, uint32_t n);  // bytes read
void dumpStream(const Stream* stream);

// Storing. nextStoreItem does not consume: the caller advances by n.
int storeItem(Stream* stream, const void* src, uint32_t n);   // 0 or 1
uint8_t* nextStoreItem(Stream* stream, uint32_t n);

// Seeking: mode 0 from the start, 1 relative to the current position.
int32_t seekStream(Stream* stream, int32_t offset, int mode);  // position or -1
int pipeSeek(Stream* stream, int32_t offset, int mode);        // 0 or -1
// Consumes n bytes without looking at them: inside the buffer, else by a
// relative seek. Unlike a bare seek it fails when the input ends first.
int skipItem(Stream* stream, uint32_t n);                      // 0 or 1

// Bytes still to be read: the buffered ones and the rest of a string or of a
// regular file; -1 when the stream cannot tell (a pipe).
int64_t bytesLeft(const Stream* stream);
// Reads an n-byte item into a new accounted buffer that grows as the bytes
// arrive, so that a length no input backs allocates no more than the input
// held. Null on failure (a cut item is reported, as by fetchItem).
uint8_t* fetchGrowing(Stream* stream, uint32_t n);
// Before a record of n more bytes is allocated: 1 when the input is known to
// hold fewer (reported as fetchItem reports a cut item) or, when it cannot
// tell, reading them failed; else 0. In the second case *spool holds the n
// bytes read (the caller frees it), else it is null and they are unread.
int claimItem(Stream* stream, uint32_t n, uint8_t** spool);

// Copying n bytes from one stream to another.
int copyItem(Stream* src, Stream* dst, uint32_t n);            // 0 or 1

// The inline steps of the hot paths: fetchPtr/storePtr give n contiguous
// bytes (null on failure), advanceStream consumes them.
inline uint8_t* fetchPtr(Stream* stream, uint32_t n) {
  return stream->bufCnt >= n ? stream->bufPtr : nextFetchItem(stream, n);
}
inline uint8_t* storePtr(Stream* stream, uint32_t n) {
  return stream->bufCnt >= n ? stream->bufPtr : nextStoreItem(stream, n);
}
inline void advanceStream(Stream* stream, uint32_t n) {
  stream->bufCnt -= n;
  stream->bufPtr += n;
  // Modulo 2^32: a position past 2 GB wraps instead of overflowing.
  stream->totBytes = static_cast<int32_t>(static_cast<uint32_t>(stream->totBytes) + n);
}
