/*
 * Builds a new argument array in which each -@ and its file name give way to the arguments read
 * from that file. The program name comes first, then the default file's arguments, then the
 * command line's, so a nested file's arguments land where its -@ stood. Tokens are not copied:
 * they point into file buffers that gArgs keeps until freeAtArgs. initAtArgs must run before
 * getFileArgs because it allocates the array.
 */
#include "runtime/at_args.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "runtime/error.h"
#include "runtime/exit.h"
#include "runtime/file_open.h"
#include "runtime/memory.h"
#include "runtime/word_size.h"

namespace {
struct ArgState {
  char** argv = nullptr;
  // Counts argument slots only; the block has one more for the closing null.
  int capacity = 0;
  int count = 0;
  const char* programName = nullptr;
  char** buffers = nullptr;
  int bufferCapacity = 0;
  int bufferCount = 0;
  // The argument files being read, outermost first: a file that names one
  // of them again would recurse without end.
  struct OpenFile {
    dev_t dev;
    ino_t ino;
  };
  OpenFile nesting[16];
  int depth = 0;
};
ArgState gArgs;

constexpr int kMaxArgFileDepth = sizeof(ArgState::nesting) / sizeof(ArgState::OpenFile);

// The 16-bit tool counts an argument file's size in a signed 16-bit word.
constexpr long kMaxArgFileBytes = kWordBits == 16 ? 32767 : 0x7ffffff0L;

void initArgBuf(int capacity) {
  // At least 1, because resizeArgv doubles the capacity and 0 would never grow.
  gArgs.capacity = capacity < 1 ? 1 : capacity;
  gArgs.argv = static_cast<char**>(getBytes(static_cast<uint32_t>(sizeof(char*) * (gArgs.capacity + 1))));
  gArgs.count = 0;
}

void resizeArgv() {
  int newCapacity = gArgs.capacity * 2;
  auto** bigger = static_cast<char**>(getBytes(static_cast<uint32_t>(sizeof(char*) * (newCapacity + 1))));
  // The closing null is not copied; appendArg writes it anew right after.
  std::memcpy(bigger, gArgs.argv, sizeof(char*) * gArgs.count);
  freeBytes(gArgs.argv);
  gArgs.argv = bigger;
  gArgs.capacity = newCapacity;
}

void appendArg(char* arg) {
  if (gArgs.count >= gArgs.capacity) resizeArgv();
  gArgs.argv[gArgs.count++] = arg;
  gArgs.argv[gArgs.count] = nullptr;
}

// Takes over the buffer until freeAtArgs. The table grows 5, 10, 20 and so on.
void registerBuffer(char* buffer) {
  if (gArgs.bufferCount >= gArgs.bufferCapacity) {
    int newCapacity = gArgs.bufferCapacity == 0 ? 5 : gArgs.bufferCapacity * 2;
    auto** bigger = static_cast<char**>(getBytes(static_cast<uint32_t>(sizeof(char*) * newCapacity)));
    if (gArgs.buffers != nullptr) {
      std::memcpy(bigger, gArgs.buffers, sizeof(char*) * gArgs.bufferCount);
      freeBytes(gArgs.buffers);
    }
    gArgs.buffers = bigger;
    gArgs.bufferCapacity = newCapacity;
  }
  gArgs.buffers[gArgs.bufferCount++] = buffer;
}

// A zero byte separates like a blank, so text behind one in a file is still read.
bool isSeparator(char c) {
  return c == '\0' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' ||
         c == 0x1a;
}
}  // namespace

void getFileArgs(const char* programName, const char* fileName, int required) {
  int fd = ourOpen(fileName, dosf::RDONLY | dosf::BINARY, 0);
  if (fd < 0) {
    if (!required) return;
    Error("%s: file %s not found\n", programName, fileName);
    usage();
  }
  // Only a regular file has a size to read; a directory or device does not.
  struct stat info{};
  bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  // The end offset is the size. Anything but a regular file gets -1 and so takes the error path
  // below, and the second seek rewinds for the read.
  off_t size = regular ? lseek(fd, 0, SEEK_END) : -1;
  if (size < 0 || lseek(fd, 0, SEEK_SET) != 0) {
    close(fd);
    Error("getFileArgs: Error reading file %s\n", fileName);
    ourExit(13);
  }
  // Device and inode identify the file even under another path. Only files still being parsed are
  // compared, so naming one file twice in a row is allowed.
  for (int i = 0; i < gArgs.depth; ++i) {
    if (gArgs.nesting[i].dev == info.st_dev && gArgs.nesting[i].ino == info.st_ino) {
      close(fd);
      Error("getFileArgs: argument file %s includes itself\n", fileName);
      ourExit(13);
    }
  }
  if (gArgs.depth >= kMaxArgFileDepth) {
    close(fd);
    Error("getFileArgs: argument file %s nested more than %d deep\n", fileName, kMaxArgFileDepth);
    ourExit(13);
  }
  if (size == 0) {
    close(fd);
    return;
  }
  if (size > kMaxArgFileBytes) {
    close(fd);
    Error("getFileArgs: file %s is larger than %ld bytes\n", fileName, kMaxArgFileBytes);
    ourExit(13);
  }
  auto length = static_cast<size_t>(size);
  char* buffer = static_cast<char*>(getBytes(static_cast<uint32_t>(length + 1)));
  registerBuffer(buffer);
  size_t got = 0;
  // read may deliver less than asked for, so it is repeated until the whole size is in or it
  // fails.
  while (got < length) {
    ssize_t n = read(fd, buffer + got, length - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  // Closed before parsing, so nested files do not hold descriptors open.
  close(fd);
  if (got != length) {
    Error("getFileArgs: Error reading file %s\n", fileName);
    ourExit(13);
  }
  // Ends a last token that runs up to the end of the file.
  buffer[length] = '\0';

  gArgs.nesting[gArgs.depth++] = {info.st_dev, info.st_ino};
  bool fileNameNext = false;
  char* end = buffer + length;
  char* p = buffer;
  // The text -a "b c" #x yields the tokens -a and b c. Quote and # count only at the start of a
  // token: a#b stays whole, and a"b c" splits at the blank.
  while (p < end) {
    if (isSeparator(*p)) {
      *p++ = '\0';
      continue;
    }
    char* token = nullptr;
    if (*p == '"') {
      // A quote never closed takes the rest of the file; an empty pair gives an empty argument.
      token = ++p;
      while (p < end && *p != '"') ++p;
    } else if (*p == '#') {
      while (p < end && *p != '\n') ++p;
      continue;  // a comment; the new line is a separator
    } else {
      token = p;
      while (p < end && !isSeparator(*p)) ++p;
    }
    // The token must be terminated before it is compared or used as a file name.
    if (p < end) *p++ = '\0';  // the closing quote or separator
    if (fileNameNext) {
      fileNameNext = false;
      getFileArgs(programName, token, 1);
    } else if (std::strcmp(token, "-@") == 0) {
      fileNameNext = true;
    } else {
      appendArg(token);
    }
  }
  // Taken off once parsed, so that a later -@ may name this file again.
  --gArgs.depth;
  if (fileNameNext) Error("getFileArgs: -@ argument with no filename!\n");
}

void initAtArgs(int* argc, char*** argv, const char* programName, const char* defaultFile) {
  gArgs.programName = programName;
  initArgBuf(*argc);
  if (*argc > 0) appendArg((*argv)[0]);
  if (defaultFile != nullptr) getFileArgs(programName, defaultFile, 0);
  for (int i = 1; i < *argc; ++i) {
    char* arg = (*argv)[i];
    if (std::strcmp(arg, "-@") == 0) {
      if (i + 1 >= *argc) {
        Error("%s: '-@' more values expected\n", programName);
        usage();
      }
      // The increment steps over the file name, which would otherwise be added as an argument.
      getFileArgs(programName, (*argv)[++i], 1);
    } else {
      appendArg(arg);
    }
  }
  *argc = gArgs.count;
  *argv = gArgs.argv;
}

// The array handed out by initAtArgs and the strings read from files are invalid after this. The
// program name is put back, so getPgmName still works.
void freeAtArgs() {
  for (int i = 0; i < gArgs.bufferCount; ++i) freeBytes(gArgs.buffers[i]);
  if (gArgs.buffers != nullptr) freeBytes(gArgs.buffers);
  if (gArgs.argv != nullptr) freeBytes(gArgs.argv);
  const char* name = gArgs.programName;
  gArgs = ArgState{};
  gArgs.programName = name;
}

const char* getPgmName() { return gArgs.programName; }
// Null before initAtArgs and again after freeAtArgs.
const char* getArgv0Name() { return gArgs.argv != nullptr && gArgs.count > 0 ? gArgs.argv[0] : nullptr; }
