#include "platform/temp_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
constexpr int kSlots = 16;
constexpr int kDirSlots = 4;
constexpr size_t kPathBytes = 4096;
// Room in a file name for ".tmp.<host>.<pid>.XXXXXX" after the base name.
constexpr size_t kBaseChars = 160;
constexpr size_t kHostChars = 48;

enum SlotState : int { kFree = 0, kFilling = 1, kLive = 2 };

// Read by the signal handler: a slot is only looked at once it is live, and
// its names do not change while it is.
struct FileSlot {
  std::atomic<int> state{kFree};
  pid_t owner = 0;  // a forked child leaves its parent's files alone
  int fd = -1;
  dev_t device = 0;  // the file, whichever descriptor writes it
  ino_t inode = 0;
  bool direct = false;  // the final file itself (a device); nothing to rename
  std::atomic<int> failure{0};
  char temp[kPathBytes] = {};
  char finalName[kPathBytes] = {};
};
struct DirSlot {
  std::atomic<int> state{kFree};
  pid_t owner = 0;
  char path[kPathBytes] = {};
};
struct TempTable {
  FileSlot files[kSlots];
  DirSlot dirs[kDirSlots];
  struct sigaction previous[4] = {};
  bool installed = false;
};
TempTable gTemp;
// SIGABRT: an abort (an uncaught exception) leaves no temporary file either.
constexpr int kCleanedSignals[4] = {SIGINT, SIGTERM, SIGHUP, SIGABRT};

int claimFileSlot() {
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (gTemp.files[i].state.compare_exchange_strong(expected, kFilling)) return i;
  }
  return -1;
}

void releaseFileSlot(int slot) {
  FileSlot& s = gTemp.files[slot];
  s.failure.store(0);
  s.state.store(kFree, std::memory_order_release);
}

FileSlot* liveSlot(const TempFile* file) {
  if (file == nullptr || file->slot < 0 || file->slot >= kSlots) return nullptr;
  FileSlot& s = gTemp.files[file->slot];
  return s.state.load(std::memory_order_acquire) == kLive ? &s : nullptr;
}

// The umask without changing it (another thread may be creating files).
mode_t currentUmask() {
  const int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    char text[4096];
    const ssize_t got = read(fd, text, sizeof text - 1);
    close(fd);
    if (got > 0) {
      text[got] = '\0';
      const char* at = std::strstr(text, "\nUmask:");
      if (at != nullptr) return static_cast<mode_t>(std::strtoul(at + 7, nullptr, 8) & 0777);
    }
  }
  const mode_t mask = umask(022);
  umask(mask);
  return mask;
}

// Splits name into its directory (with the slash; "" for the current one)
// and base name.
void splitName(const char* name, char* dir, const char** base) {
  const char* slash = std::strrchr(name, '/');
  if (slash == nullptr) {
    dir[0] = '\0';
    *base = name;
    return;
  }
  const size_t n = static_cast<size_t>(slash - name) + 1;
  std::memcpy(dir, name, n);
  dir[n] = '\0';
  *base = slash + 1;
}

void syncDirectoryOf(const char* name) {
  char dir[kPathBytes];
  const char* base = nullptr;
  splitName(name, dir, &base);
  const int fd = open(dir[0] != '\0' ? dir : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);  // some file systems cannot sync a directory; the rename stands
  close(fd);
}

// Empties the directory open as fd, and directories in it down to depth
// levels more. Async-signal-safe: raw system calls only.
void emptyDirectory(int fd, int depth) {
  alignas(8) char buffer[2048];
  for (int pass = 0; pass < 64; ++pass) {
    bool removed = false;
    lseek(fd, 0, SEEK_SET);
    for (;;) {
      const long got = syscall(SYS_getdents64, fd, buffer, sizeof buffer);
      if (got <= 0) break;
      for (long at = 0; at < got;) {
        // struct linux_dirent64: inode (8), offset (8), record length (2), type (1), name.
        unsigned short length;
        std::memcpy(&length, buffer + at + 16, sizeof length);
        const char* entry = buffer + at + 19;
        if (!(entry[0] == '.' && (entry[1] == '\0' || (entry[1] == '.' && entry[2] == '\0')))) {
          if (unlinkat(fd, entry, 0) == 0) {
            removed = true;
          } else if (depth > 0) {
            const int sub = openat(fd, entry, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0) {
              emptyDirectory(sub, depth - 1);
              close(sub);
            }
            if (unlinkat(fd, entry, AT_REMOVEDIR) == 0) removed = true;
          }
        }
        if (length == 0) break;
        at += length;
      }
    }
    if (!removed) break;
  }
}

void clearDirectory(const char* path) {
  const int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  emptyDirectory(fd, 4);
  close(fd);
  rmdir(path);
}

void removeOwnTemporaries() {
  const pid_t self = getpid();
  for (FileSlot& s : gTemp.files) {
    if (s.state.load(std::memory_order_acquire) != kLive || s.owner != self) continue;
    if (!s.direct) unlink(s.temp);
  }
  for (DirSlot& d : gTemp.dirs) {
    if (d.state.load(std::memory_order_acquire) != kLive || d.owner != self) continue;
    clearDirectory(d.path);
  }
}

void onCleanedSignal(int sig) {
  const int savedErrno = errno;
  removeOwnTemporaries();
  for (int i = 0; i < 4; ++i) {
    if (kCleanedSignals[i] != sig) continue;
    const struct sigaction& before = gTemp.previous[i];
    if (!(before.sa_flags & SA_SIGINFO) && before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
      errno = savedErrno;
      before.sa_handler(sig);
      return;
    }
  }
  struct sigaction plain{};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  sigaction(sig, &plain, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(sig);
  errno = savedErrno;
}
// True when name is one of the process's own descriptors, as /dev/stdout,
// /dev/fd/N and /proc/self/fd/N name them: a link the system keeps, to be
// written through as the descriptor's file is, never replaced.
bool namesOwnDescriptor(const char* name, const char* dir) {
  char target[64] = {};
  const ssize_t n = readlink(name, target, sizeof target - 1);
  if (n > 0 && std::strncmp(target, "/proc/self/fd/", 14) == 0) return true;
  char resolved[PATH_MAX];
  if (realpath(dir[0] != '\0' ? dir : ".", resolved) == nullptr) return false;
  char own[64];
  std::snprintf(own, sizeof own, "/proc/%ld/fd", static_cast<long>(getpid()));
  return std::strcmp(resolved, own) == 0;
}

// Makes the file for finalName and completes the table entry s (with the
// cleaned signals blocked).
int makeFileFor(FileSlot& s, const char* finalName, const char* dir, const char* base, bool direct) {
  int fd;
  if (direct) {
    fd = open(finalName, O_RDWR | O_CLOEXEC | O_NOCTTY);
    // A descriptor's regular file (standard output sent to a file) starts
    // empty, as a created file would.
    struct stat opened{};
    if (fd >= 0 && fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ftruncate(fd, 0) != 0) {
      const int err = errno;
      close(fd);
      return err;
    }
    std::snprintf(s.temp, sizeof s.temp, "%s", finalName);
  } else {
    char host[kHostChars + 1] = {};
    if (gethostname(host, kHostChars) != 0 || host[0] == '\0') std::snprintf(host, sizeof host, "host");
    for (char* c = host; *c != '\0'; ++c)
      if (*c == '/') *c = '_';
    const int length = std::snprintf(s.temp, sizeof s.temp, "%s.%.*s.tmp.%s.%ld.XXXXXX", dir,
                                     static_cast<int>(kBaseChars), base, host, static_cast<long>(getpid()));
    if (length < 0 || static_cast<size_t>(length) >= sizeof s.temp) return ENAMETOOLONG;
    fd = mkostemp(s.temp, O_CLOEXEC);
    if (fd >= 0) fchmod(fd, 0666 & ~currentUmask());
  }
  if (fd < 0) return errno;
  std::snprintf(s.finalName, sizeof s.finalName, "%s", finalName);
  struct stat made{};
  fstat(fd, &made);
  s.device = made.st_dev;
  s.inode = made.st_ino;
  s.owner = getpid();
  s.fd = fd;
  s.direct = direct;
  s.failure.store(0);
  s.state.store(kLive, std::memory_order_release);
  return 0;
}
}  // namespace

int createTempFile(const char* finalName, TempFile* file) {
  *file = TempFile{};
  if (finalName == nullptr || finalName[0] == '\0') return EINVAL;
  if (std::strlen(finalName) >= kPathBytes - 96) return ENAMETOOLONG;
  struct stat st{};
  const bool exists = lstat(finalName, &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return EISDIR;

  char dir[kPathBytes];
  const char* base = nullptr;
  splitName(finalName, dir, &base);
  if (base[0] == '\0') return EISDIR;
  const bool direct = exists && ((!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) ||
                                 (S_ISLNK(st.st_mode) && namesOwnDescriptor(finalName, dir)));
  const int slot = claimFileSlot();
  if (slot < 0) return EMFILE;
  FileSlot& s = gTemp.files[slot];
  // A signal between making the file and entering it in the table would
  // leave it behind: it waits until the entry is complete.
  sigset_t cleaned, before;
  sigemptyset(&cleaned);
  for (int sig : kCleanedSignals) sigaddset(&cleaned, sig);
  pthread_sigmask(SIG_BLOCK, &cleaned, &before);
  const int err = makeFileFor(s, finalName, dir, base, direct);
  if (err != 0) releaseFileSlot(slot);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (err != 0) return err;
  file->fd = s.fd;
  file->slot = slot;
  return 0;
}


int commitTempFile(TempFile* file) {
  FileSlot* s = liveSlot(file);
  if (s == nullptr) return EBADF;
  int err = 0;
  if (!s->direct) {
    if (fsync(s->fd) != 0) err = errno;
    if (err == 0 && std::rename(s->temp, s->finalName) != 0) err = errno;
    if (err != 0) unlink(s->temp);
    else syncDirectoryOf(s->finalName);
  }
  releaseFileSlot(file->slot);
  file->slot = -1;
  return err;
}

void discardTempFile(TempFile* file) {
  FileSlot* s = liveSlot(file);
  if (s == nullptr) return;
  if (!s->direct) unlink(s->temp);
  releaseFileSlot(file->slot);
  file->slot = -1;
}

const char* tempFileFinalName(const TempFile* file) {
  const FileSlot* s = liveSlot(file);
  return s != nullptr ? s->finalName : nullptr;
}

const char* tempFileName(const TempFile* file) {
  const FileSlot* s = liveSlot(file);
  return s != nullptr ? s->temp : nullptr;
}

int tempFileDescriptor(const char* name) {
  if (name == nullptr) return -1;
  const pid_t self = getpid();
  for (FileSlot& s : gTemp.files)
    if (s.state.load(std::memory_order_acquire) == kLive && s.owner == self && std::strcmp(s.temp, name) == 0)
      return s.fd;
  return -1;
}

void noteWriteFailure(int fd, int err) {
  struct stat st{};
  if (fstat(fd, &st) != 0) return;
  for (FileSlot& s : gTemp.files) {
    if (s.state.load(std::memory_order_acquire) != kLive || s.device != st.st_dev || s.inode != st.st_ino) continue;
    int none = 0;
    s.failure.compare_exchange_strong(none, err != 0 ? err : EIO);
  }
}

bool tempWriteFailure(const char** finalName, int* err) {
  for (FileSlot& s : gTemp.files) {
    if (s.state.load(std::memory_order_acquire) != kLive) continue;
    const int failure = s.failure.load();
    if (failure == 0) continue;
    *finalName = s.finalName;
    *err = failure;
    return true;
  }
  return false;
}

int registerTempDir(const char* path) {
  if (path == nullptr || std::strlen(path) >= kPathBytes) return 1;
  for (DirSlot& d : gTemp.dirs) {
    int expected = kFree;
    if (!d.state.compare_exchange_strong(expected, kFilling)) continue;
    std::snprintf(d.path, sizeof d.path, "%s", path);
    d.owner = getpid();
    d.state.store(kLive, std::memory_order_release);
    return 0;
  }
  return 1;
}

void unregisterTempDir(const char* path) {
  for (DirSlot& d : gTemp.dirs)
    if (d.state.load(std::memory_order_acquire) == kLive && std::strcmp(d.path, path) == 0)
      d.state.store(kFree, std::memory_order_release);
}

void discardAllTempFiles() {
  const pid_t self = getpid();
  for (int i = 0; i < kSlots; ++i) {
    FileSlot& s = gTemp.files[i];
    if (s.state.load(std::memory_order_acquire) != kLive || s.owner != self) continue;
    if (!s.direct) unlink(s.temp);
    releaseFileSlot(i);
  }
  for (DirSlot& d : gTemp.dirs) {
    if (d.state.load(std::memory_order_acquire) != kLive || d.owner != self) continue;
    clearDirectory(d.path);
    d.state.store(kFree, std::memory_order_release);
  }
}

void installTempFileCleanup() {
  if (gTemp.installed) return;
  gTemp.installed = true;
  for (int i = 0; i < 4; ++i) {
    struct sigaction now{};
    if (sigaction(kCleanedSignals[i], nullptr, &now) != 0) continue;
    // An ignored signal stays ignored (a background job of a shell script).
    if (!(now.sa_flags & SA_SIGINFO) && now.sa_handler == SIG_IGN) continue;
    gTemp.previous[i] = now;
    struct sigaction clean{};
    clean.sa_handler = onCleanedSignal;
    sigemptyset(&clean.sa_mask);
    for (int sig : kCleanedSignals) sigaddset(&clean.sa_mask, sig);
    sigaction(kCleanedSignals[i], &clean, nullptr);
  }
}
