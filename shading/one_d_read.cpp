/*
 * Checks the size of a one-dimensional table against memory and file length, then reads and pads
 * it; the caller owns the returned block.
 */
#include "shading/one_d_read.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "image/kex_io.h"
#include "runtime/error.h"
#include "runtime/memory.h"
#include "shading/tables.h"

uint8_t* readOneDEntries(Image* image, int32_t entryBytes, const char* who, const char* what) {
  const uint64_t entries = uint64_t(image->xres) * uint64_t(image->yres);
  const uint64_t room = (entries > uint64_t(kMinTableEntries) ? entries : uint64_t(kMinTableEntries)) * entryBytes;
  // Dimensions below 1 would wrap in the unsigned products above; this test rejects them before
  // the sizes are used.
  if (image->xres < 1 || image->yres < 1 || room > maxRequestBytes()) {
    Error("%s: Error allocating %s memory\n", who, what);
    return nullptr;
  }
  const uint64_t bytes = entries * entryBytes;
  // A file too short for its entries is found before their memory is taken.
  struct stat st;
  // The length is measured from the current position, because the header in front of the entries
  // does not count.
  const off_t at = lseek(image->fd, 0, SEEK_CUR);
  if (at < 0 || fstat(image->fd, &st) != 0 || st.st_size < at || uint64_t(st.st_size - at) < bytes) {
    Error("%s: Error reading %s file\n", who, what);
    return nullptr;
  }
  auto* data = static_cast<uint8_t*>(getBytes(uint32_t(room)));
  if (readUpTo(image->fd, data, size_t(bytes)) != static_cast<ssize_t>(bytes)) {
    Error("%s: Error reading %s file\n", who, what);
    freeBytes(data);
    return nullptr;
  }
  // Lookups with a fixed index range rely on this padding; 256 entries of 4 bytes repeat the one
  // at byte 1020.
  for (uint64_t at = bytes; at < room; at += entryBytes) std::memcpy(data + at, data + bytes - entryBytes, entryBytes);
  return data;
}
