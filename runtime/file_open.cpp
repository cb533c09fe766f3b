/*
 * Opens files by descriptor or by stream, trying the name as given and then inside one directory
 * taken from a setting. The path_ functions fail silently, while openFD, openFP and creatFD add a
 * message and map "-" or a null name to a standard stream. Callers of those three may therefore
 * receive a shared standard stream that they did not open themselves.
 */
#include "runtime/file_open.h"

#include <unistd.h>

#include <cstring>

#include "runtime/error.h"
#include "runtime/settings.h"

namespace {
constexpr size_t kPathBuffer = 128;

bool isStandardName(const char* name) { return name == nullptr || std::strcmp(name, "-") == 0; }

// Joins directory and name as "%s/%s"; false when it does not fit the
// 128-byte path buffer (such a file is not looked for).
bool joinPath(char (&out)[kPathBuffer], const char* dir, const char* name) {
  int n = std::snprintf(out, sizeof out, "%s/%s", dir, name);
  return n >= 0 && static_cast<size_t>(n) < sizeof out;
}
}  // namespace

int ourOpen(const char* name, int flags, int permission) { return dosOpen(name, flags, permission); }

// The mode carries permission bits and the BINARY flag together; the flag is moved to the open
// flags and removed from the permissions.
int ourCreat(const char* name, int mode) {
  int flags = dosf::WRONLY | dosf::CREAT | dosf::TRUNC;
  if (mode & dosf::BINARY) flags |= dosf::BINARY;
  return ourOpen(name, flags, mode & ~dosf::BINARY);
}

int path_open(const char* pathVar, const char* name, int flags) {
  int fd = ourOpen(name, flags, 0666);
  if (fd >= 0) return fd;
  // An absolute name is not retried under the directory. Other names are, whatever the reason the
  // first attempt failed.
  if (name[0] == '/') return -1;
  const char* dir = pathVar != nullptr ? ourGetEnv(pathVar) : nullptr;
  if (dir == nullptr) return -1;
  char full[kPathBuffer];
  if (!joinPath(full, dir, name)) return -1;
  return ourOpen(full, flags, 0666);
}

FILE* path_fopen(const char* pathVar, const char* name, const char* mode) {
  FILE* fp = std::fopen(name, mode);
  if (fp != nullptr) return fp;
  if (name[0] == '/') return nullptr;
  const char* dir = pathVar != nullptr ? ourGetEnv(pathVar) : nullptr;
  if (dir == nullptr) return nullptr;
  char full[kPathBuffer];
  if (!joinPath(full, dir, name)) return nullptr;
  return std::fopen(full, mode);
}

int openFD(const char* pathVar, const char* name, int flags) {
  if (isStandardName(name)) {
    int access = flags & ~dosf::BINARY;
    // One standard stream cannot serve both directions, so read-write access is refused before a
    // descriptor is chosen.
    if ((access & dosf::ACCMODE) == dosf::RDWR) {
      Error("openFD: Cannot read and write '-'\n");
      return -1;
    }
    return access == dosf::RDONLY ? STDIN_FILENO : STDOUT_FILENO;  // binary is the only mode here
  }
  int fd = path_open(pathVar, name, flags);
  if (fd < 0) Error("openFD: Cannot open file '%s'\n", name);
  return fd;
}

FILE* openFP(const char* pathVar, const char* name, const char* mode) {
  // The first letter of the mode decides: 'r' gives stdin, while "w" and "a" give stdout.
  if (isStandardName(name)) return mode[0] == 'r' ? stdin : stdout;
  FILE* fp = path_fopen(pathVar, name, mode);
  if (fp == nullptr) Error("openFP: Cannot open file '%s'\n", name);
  return fp;
}

int creatFD(const char* name, int mode) {
  if (isStandardName(name)) return STDOUT_FILENO;
  int fd = ourCreat(name, mode);
  if (fd < 0) Error("creatFD: Cannot create file '%s'\n", name);
  return fd;
}
