#pragma once
#include <cstdint>

#include "runtime/object.h"

// Buffered stream of fixed-size items (pixels, run codes) over a file
// descriptor; the image codecs read and write through it.
struct FileStream : Object {
  int32_t numItems;     // buffer capacity in items
  uint8_t* buffer;      // numItems * itemSize bytes, owned
  uint8_t* itemPtr;     // next item slot; null until something was buffered
  int32_t itemCnt;      // items (read) or slots (write) left; -1: refill or flush due
  int32_t itemSize;
  int32_t limit;        // length in items; 0 or less: unlimited
  int32_t position;     // items moved between descriptor and buffer
  uint8_t* (*fill)(FileStream* fs);
  uint8_t* (*flush)(FileStream* fs, int final);
  int32_t fd;           // -1 until openFileStream
  uint8_t* partPtr;     // bytes of an incomplete trailing item
  int32_t partCnt;
  void (*convert)(uint8_t* first, int32_t count);  // optional, per buffer
};

FileStream* newFileStream(int32_t numItems, int32_t itemSize);
int setBuffer(FileStream* fs, uint8_t* buffer, int32_t numItems, int32_t itemSize);
void openFileStream(FileStream* fs, int fd, int32_t limit);
void freeFileStream(FileStream* fs);
uint8_t* fileFill(FileStream* fs);              // first item, or null at end of data
uint8_t* fileFlush(FileStream* fs, int final);  // first free slot, or null when final

// Next item to read, null at end of data.
inline uint8_t* getFileItem(FileStream* fs) {
  if (--fs->itemCnt < 0) return fs->fill(fs);
  uint8_t* item = fs->itemPtr;
  fs->itemPtr += fs->itemSize;
  return item;
}
// Next slot to write one item into; the codec calls flush(fs, 1) at the end.
inline uint8_t* putFileItem(FileStream* fs) {
  if (--fs->itemCnt < 0) return fs->flush(fs, 0);
  uint8_t* slot = fs->itemPtr;
  fs->itemPtr += fs->itemSize;
  return slot;
}
