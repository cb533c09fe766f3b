/*
 * Moves fixed-size items between a file descriptor and one buffer, on behalf of getFileItem and
 * putFileItem, which call fill or flush when itemCnt drops below 0. newFileStream allocates the
 * buffer, openFileStream attaches the descriptor, and the same itemPtr and itemCnt then serve
 * either reading or writing. Both directions count whole items in position and hold it against
 * limit. A writer has to finish with flush(fs, 1), since freeing the stream does not write what is
 * still buffered.
 */
#include "scene/file_stream.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/temp_file.h"
#include "runtime/error.h"
#include "runtime/exit.h"
#include "runtime/memory.h"

namespace {
// Cap on the bytes of one read or write call; in fileFill it also keeps the item and remainder
// counts within int32_t.
constexpr int64_t kMaxIo = 0x7fffffff;

void freeFileStreamObject(Object* object) { freeFileStream(static_cast<FileStream*>(object)); }
}  // namespace

FileStream* newFileStream(int32_t numItems, int32_t itemSize) {
  FileStream* fs = newObjectOf<FileStream>(freeFileStreamObject);
  fs->fd = -1;
  fs->limit = 0;
  fs->position = 0;
  fs->partPtr = nullptr;
  fs->partCnt = 0;
  fs->fill = fileFill;
  fs->flush = fileFlush;
  fs->convert = nullptr;
  if (setBuffer(fs, nullptr, numItems, itemSize) != 0) {
    freeFileStream(fs);
    return nullptr;
  }
  return fs;
}

int setBuffer(FileStream* fs, uint8_t* buffer, int32_t numItems, int32_t itemSize) {
  if (numItems < 1 || itemSize < 1) {
    Error("setBuffer: size <= 0\n");
    return 1;
  }
  int64_t bytes = int64_t{numItems} * itemSize;
  if (buffer == nullptr) {
    getBytesTrap("setBuffer", "item buffer", static_cast<uint64_t>(bytes));
    buffer = static_cast<uint8_t*>(getBytes(static_cast<uint32_t>(bytes)));
  }
  // Passing the current buffer again only changes how it is divided into items. A different one
  // replaces it and is owned by the stream from then on.
  if (fs->buffer != nullptr && fs->buffer != buffer) freeBytes(fs->buffer);
  fs->buffer = buffer;
  fs->numItems = numItems;
  fs->itemSize = itemSize;
  fs->itemPtr = buffer;
  fs->itemCnt = 0;
  return 0;
}

void openFileStream(FileStream* fs, int fd, int32_t limit) {
  fs->fd = fd;
  fs->limit = limit;
  fs->position = 0;
  fs->partPtr = fs->buffer;
  fs->partCnt = 0;
  // With itemCnt 0 the first item request goes straight to fill or flush, and the null itemPtr
  // tells fileFlush that nothing is buffered yet.
  fs->itemPtr = nullptr;
  fs->itemCnt = 0;
}

void freeFileStream(FileStream* fs) {
  if (fs == nullptr) return;
  freeBytes(fs->buffer);
  freeObject(fs);
}

uint8_t* fileFill(FileStream* fs) {
  int64_t items = fs->numItems;
  // Near the limit the request shrinks: limit 100, position 96 and 16 slots give 4 items.
  if (fs->limit > 0 && int64_t{fs->limit} - fs->position < items) items = int64_t{fs->limit} - fs->position;
  int64_t want = items * fs->itemSize;
  if (want > kMaxIo) want = kMaxIo;
  // Asking again after the limit was reached ends the program, whereas the end of the file returns
  // null.
  if (want < 1) {
    Error("fileFill: attempt to read past EOS\n");
    ourExit(1);
  }
  fs->itemPtr = fs->buffer;
  int64_t have = fs->partCnt;
  // The incomplete item left by the previous read moves to the front, so the new bytes complete
  // it; source and target may overlap.
  if (have > 0) std::memmove(fs->buffer, fs->partPtr, static_cast<size_t>(have));
  fs->partPtr = fs->buffer;
  // One whole item is enough; a short read is not retried further.
  while (have < fs->itemSize) {
    ssize_t got = ::read(fs->fd, fs->buffer + have, static_cast<size_t>(want - have));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      Error("fileFill: read error\n");
      ourExit(1);
    }
    if (got == 0) {
      if (have > 0) Error("fileFill: extra bytes at EOF\n");
      return nullptr;
    }
    have += got;
  }
  // With 4-byte items and 10 bytes, whole is 2, partCnt is 2 and partPtr stands at byte 8.
  int32_t whole = static_cast<int32_t>(have / fs->itemSize);
  fs->partCnt = static_cast<int32_t>(have % fs->itemSize);
  fs->partPtr = fs->buffer + have - fs->partCnt;
  if (fs->convert != nullptr) fs->convert(fs->itemPtr, whole);
  fs->position += whole;
  // The first item is handed out by the return, so count and pointer describe what follows it.
  fs->itemCnt = whole - 1;
  fs->itemPtr = fs->buffer + fs->itemSize;
  return fs->buffer;
}

uint8_t* fileFlush(FileStream* fs, int final) {
  int64_t items = 0;
  // itemCnt counts free slots: after 5 items in a buffer of 16 it is 11, and a final flush writes
  // 16 - 11 = 5. A flush from putFileItem finds itemCnt at -1 and takes the full buffer.
  if (fs->itemPtr != nullptr) items = final == 1 ? fs->numItems - fs->itemCnt : fs->numItems;
  if (fs->limit > 0 && int64_t{fs->limit} - fs->position < items) {
    Error("fileFlush: Attempt to write past EOS\n");
    items = int64_t{fs->limit} - fs->position;
    if (items < 0) items = 0;
  }
  if (items > 0 && fs->convert != nullptr) fs->convert(fs->buffer, static_cast<int32_t>(items));
  int64_t left = items * fs->itemSize;
  const uint8_t* from = fs->buffer;
  while (left > 0) {
    size_t piece = static_cast<size_t>(left < kMaxIo ? left : kMaxIo);
    ssize_t wrote = ::write(fs->fd, from, piece);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      // A write that makes no progress: the device is full when it says nothing.
      const int err = wrote == 0 ? ENOSPC : errno;
      // err was saved beforehand because the calls from here on may change errno.
      noteWriteFailure(fs->fd, err);
      Error("fileFlush: write error (%d bytes)\n", static_cast<int>(piece));
      const char* output = nullptr;
      int noted = 0;
      if (tempWriteFailure(&output, &noted))
        Error("fileFlush: cannot write '%s': %s\n", output, std::strerror(err));
      else
        Error("fileFlush: %s\n", std::strerror(err));
      ourExit(1);
    }
    // A partial write is no failure: the rest follows.
    from += wrote;
    left -= static_cast<int64_t>(wrote);
  }
  fs->position += static_cast<int32_t>(items);
  // Marks every slot free, so a repeated final flush writes 0 items. A non-final flush then hands
  // out slot 0 and adjusts both fields below.
  fs->itemCnt = fs->numItems;
  fs->itemPtr = fs->buffer;
  if (final == 1) return nullptr;
  fs->itemCnt = fs->numItems - 1;
  fs->itemPtr = fs->buffer + fs->itemSize;
  return fs->buffer;
}
