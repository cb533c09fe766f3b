/*
 * Creates, closes and dumps streams, and moves whole buffers between a stream and its descriptor.
 * A file stream starts with bufCnt at 0, so its first buffered store passes through flushStream to
 * get room; a string stream starts with its full length available and does no I/O. STREAM_ERROR
 * and STREAM_EOS are not cleared here, and once either is set flushStream and fillBuf refuse to
 * work.
 */
#include "scene/stream.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "runtime/error.h"
#include "runtime/memory.h"

namespace {
// Installed as the object's free function, so that a stream released as a plain Object is also
// flushed and gives back its own buffer.
void freeStreamObject(Object* object) { closeStream(static_cast<Stream*>(object)); }

// bufCnt and cutOff are left for the caller to set, as they depend on the kind of stream.
Stream* newStream(int flags, uint8_t* buffer, int32_t size, int fd) {
  Stream* stream = newObjectOf<Stream>(freeStreamObject);
  stream->flags = flags;
  stream->bufBase = stream->bufPtr = buffer;
  stream->bufSize = size;
  stream->fd = fd;
  stream->next = nullptr;
  stream->totBytes = 0;
  return stream;
}
}  // namespace

Stream* fOpenStream(int fd, int32_t bufSize, int mode) {
  if (fd < 0) {
    Error("fOpenStream: bad file descriptor (%d)\n", fd);
    return nullptr;
  }
  if (bufSize < 1) {
    Error("fOpenStream: buffer size <= 0 (%d)\n", bufSize);
    return nullptr;
  }
  // Other mode bits are masked off, so a caller cannot switch on internal flags such as
  // STREAM_OWNBUF.
  int rw = mode & (STREAM_READ | STREAM_WRITE);
  if (rw == 0) {
    Error("fOpenStream: unknown r/w mode (%d)\n", rw);
    return nullptr;
  }
  auto* buffer = static_cast<uint8_t*>(getBytes(static_cast<uint32_t>(bufSize)));
  Stream* stream = newStream(rw | STREAM_FILE | STREAM_OWNBUF, buffer, bufSize, fd);
  stream->bufCnt = 0;
  // A 512-byte buffer gives a cutOff of 512, a 65536-byte one 2048. An item up to cutOff therefore
  // fits the buffer.
  stream->cutOff = bufSize < kStreamMaxCutOff ? bufSize : kStreamMaxCutOff;
  return stream;
}

Stream* sOpenStream(void* string, int32_t length, int mode) {
  int rw = mode & (STREAM_READ | STREAM_WRITE);
  if (rw == 0) {
    Error("newStream: unknown r/w mode (%d)\n", rw);
    return nullptr;
  }
  if (length < 1) {
    Error("newStream: buffer size <= 0 (%d)\n", length);
    return nullptr;
  }
  int flags = rw | STREAM_STRING;
  auto* buffer = static_cast<uint8_t*>(string);
  if (buffer == nullptr) {
    buffer = static_cast<uint8_t*>(getBytes(static_cast<uint32_t>(length)));
    flags |= STREAM_OWNBUF;
  }
  // A string stream never touches a descriptor.
  Stream* stream = newStream(flags, buffer, length, -1);
  stream->bufCnt = static_cast<uint32_t>(length);
  stream->cutOff = length;
  return stream;
}

void closeStream(Stream* stream) {
  if (stream == nullptr) return;
  // This must come before the buffer is freed, since the pending bytes lie in it. The result is
  // dropped; a caller that needs it flushes before closing.
  if (stream->flags & STREAM_WRITE) flushStream(stream);
  if (stream->flags & STREAM_OWNBUF) freeBytes(stream->bufBase);
  freeObject(stream);
}

int flushStream(Stream* stream) {
  if (stream->flags & (STREAM_ERROR | STREAM_EOS)) {
    stream->flags |= STREAM_EOS;
    return 1;
  }
  if (!(stream->flags & STREAM_WRITE)) {
    Error("flushStream: not a write stream\n");
    stream->flags |= STREAM_ERROR | STREAM_EOS;
    return 1;
  }
  // Stores went directly into the string, so nothing has to move. No room is gained either: bufPtr
  // and bufCnt stay as they are.
  if (stream->flags & STREAM_STRING) return 0;
  const uint8_t* from = stream->bufBase;
  size_t pending = static_cast<size_t>(stream->bufPtr - stream->bufBase);
  // The buffer is marked empty before the write, while from and pending remember its contents. If
  // the write fails, the unwritten bytes are given up.
  stream->bufPtr = stream->bufBase;
  stream->bufCnt = static_cast<uint32_t>(stream->bufSize);
  // A pipe may take a large write in parts; only a failed or empty write is an error.
  while (pending > 0) {
    ssize_t wrote = ::write(stream->fd, from, pending);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      Error("flushStream: file write error\n");
      stream->flags |= STREAM_ERROR | STREAM_EOS;
      return 1;
    }
    from += wrote;
    pending -= static_cast<size_t>(wrote);
  }
  return 0;
}

int fillBuf(Stream* stream) {
  stream->bufCnt = 0;
  stream->bufPtr = stream->bufBase;
  if ((stream->flags & STREAM_STRING) || (stream->flags & (STREAM_ERROR | STREAM_EOS))) {
    stream->flags |= STREAM_EOS;
    return -1;
  }
  if (!(stream->flags & STREAM_READ)) {
    Error("fillBuf: not a read stream\n");
    stream->flags |= STREAM_ERROR | STREAM_EOS;
    return -1;
  }
  ssize_t got;
  do {
    got = ::read(stream->fd, stream->bufBase, static_cast<size_t>(stream->bufSize));
  } while (got < 0 && errno == EINTR);
  if (got < 0) {
    Error("fillBuf: file read error\n");
    stream->flags |= STREAM_ERROR | STREAM_EOS;
    return -1;
  }
  if (got == 0) {
    stream->flags |= STREAM_EOS;
    return -1;
  }
  // The first byte is consumed as the return value: a read of 100 bytes leaves bufCnt at 99 and
  // bufPtr on the second byte. A short read is accepted as it is.
  stream->bufCnt = static_cast<uint32_t>(got - 1);
  return *stream->bufPtr++;
}

int flushBuf(Stream* stream, int c) {
  stream->bufCnt = 0;
  if (flushStream(stream) != 0) return -1;
  // flushStream reports success for a string without making room, so the overflow has to be caught
  // separately, after it.
  if (stream->flags & STREAM_STRING) {
    Error("flushBuf: string overflow\n");
    stream->flags |= STREAM_ERROR | STREAM_EOS;
    return -1;
  }
  *stream->bufPtr++ = static_cast<uint8_t>(c);
  --stream->bufCnt;
  // The mask keeps the result within 0 to 255, so a stored 0xff byte cannot be mistaken for the -1
  // of a failure.
  return c & 0xff;
}

void dumpStream(const Stream* stream) {
  auto address = [](const void* p) { return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p)); };
  Error("stream 0x%lx:\n", address(stream));
  Error("\tflags:\t0x%x\n", static_cast<unsigned>(stream->flags));
  Error("\tbufBase:\t0x%lx\n", address(stream->bufBase));
  Error("\tbufPtr:\t0x%lx\n", address(stream->bufPtr));
  Error("\tbufSize:\t%d\n", stream->bufSize);
  Error("\tbufCnt:\t%d\n", static_cast<int>(stream->bufCnt));
  Error("\tcutOff:\t%d\n", stream->cutOff);
  Error("\ttotBytes:\t%d\n", stream->totBytes);
  Error("\tfd:\t%d\n", stream->fd);
}
