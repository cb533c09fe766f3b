#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "tests/runtime/test_support.h"

// Hand-made packet bytes: the header field by field, the body, and the pad
// byte a writer puts after an odd packet.
inline std::string packetBytes(uint8_t major, uint8_t minor, int16_t value, const std::string& body,
                               bool pad = true) {
  std::string out;
  auto v = static_cast<uint16_t>(value);
  auto n = static_cast<uint32_t>(body.size());
  out += static_cast<char>(major);
  out += static_cast<char>(minor);
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>(v >> 8);
  for (int i = 0; i < 4; ++i) out += static_cast<char>((n >> (8 * i)) & 0xff);
  out += body;
  if (pad && out.size() % 2 != 0) out += '\x7f';  // the pad's value is not significant
  return out;
}

inline std::string includeBytes(const std::string& name) {
  return packetBytes(255, 0, 0, name + std::string(1, '\0'));
}

// A read descriptor on a file holding bytes; closed with the object.
class InputFile {
 public:
  InputFile(const TempDir& dir, const std::string& name, const std::string& bytes) : path_(dir.file(name)) {
    writeFile(path_, bytes);
    fd_ = ::open(path_.c_str(), O_RDONLY);
  }
  ~InputFile() { ::close(fd_); }
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int fd_;
};

// Puts a pipe on a standard descriptor (0 or 1) for the object's lifetime.
class StandardPipe {
 public:
  explicit StandardPipe(int which) : which_(which) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    saved_ = ::dup(which);
    other_ = which == 0 ? fds[1] : fds[0];
    ::dup2(which == 0 ? fds[0] : fds[1], which);
    ::close(which == 0 ? fds[0] : fds[1]);
  }
  ~StandardPipe() { restore(); if (other_ >= 0) ::close(other_); }
  // Writes into the pipe read through descriptor 0, then ends it.
  void feed(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::write(other_, bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::close(other_);
    other_ = -1;
  }
  // Puts the standard descriptor back and returns what was written to it.
  std::string drain() {
    restore();
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(other_, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    return out;
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    ::dup2(saved_, which_);
    ::close(saved_);
    saved_ = -1;
  }
  int which_;
  int saved_ = -1;
  int other_ = -1;
};
