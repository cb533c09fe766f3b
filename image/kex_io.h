#pragma once
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "platform/temp_file.h"

// Whole-section transfers of the header, tables and colour maps.

// Bytes read before end of file (up to n), or -1 on a read error.
inline ssize_t readUpTo(int fd, uint8_t* dest, size_t n) {
  size_t have = 0;
  while (have < n) {
    ssize_t got = ::read(fd, dest + have, n - have);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    have += static_cast<size_t>(got);
  }
  return static_cast<ssize_t>(have);
}

// True when all n bytes were written.
inline bool writeAll(int fd, const uint8_t* src, size_t n) {
  size_t done = 0;
  while (done < n) {
    ssize_t put = ::write(fd, src + done, n - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      noteWriteFailure(fd, put == 0 ? ENOSPC : errno);  // the exit can say which output and why
      return false;
    }
    done += static_cast<size_t>(put);
  }
  return true;
}

// True when fd is written in sequence only: a pipe, a socket or a character
// device such as /dev/null, where a seek fails or means nothing.
inline bool writtenInSequence(int fd) {
  struct stat st;
  return fd >= 0 && ::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode);
}

inline bool seekTo(int fd, int64_t offset) {
  return fd >= 0 && ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}
