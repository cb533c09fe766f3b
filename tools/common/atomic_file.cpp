/*
 * Carries one output file from a temporary name to its final one: begin creates the temporary
 * file, then commit or abandon ends it, each closing the descriptor and resetting the struct's
 * TempFile. The exit helper acts on the temporary files of the whole process.
 */
#include "tools/common/atomic_file.h"

#include <unistd.h>

#include <cstring>

#include "runtime/error.h"

const char* AtomicFile::tempName() const {
  const char* name = tempFileName(&file);
  // A missing name becomes an empty string, so callers get no null pointer.
  return name != nullptr ? name : "";
}

int beginAtomicFile(const char* program, const std::string& finalName, AtomicFile* f) {
  f->finalName = finalName;
  const int err = createTempFile(finalName.c_str(), &f->file);
  if (err != 0) {
    Error("%s: cannot write '%s': %s\n", program, finalName.c_str(), std::strerror(err));
    return 1;
  }
  return 0;
}

int commitAtomicFile(const char* program, AtomicFile* f) {
  // The result is kept here, so the close that follows cannot change the reason printed.
  const int err = commitTempFile(&f->file);
  if (f->file.fd >= 0) ::close(f->file.fd);
  f->file = TempFile{};
  if (err != 0) {
    Error("%s: cannot write '%s': %s\n", program, f->finalName.c_str(), std::strerror(err));
    return 1;
  }
  return 0;
}

void abandonAtomicFile(AtomicFile* f) {
  discardTempFile(&f->file);
  if (f->file.fd >= 0) ::close(f->file.fd);
  f->file = TempFile{};
}

int atomicExitCode(int code, int writeFailedCode) {
  const char* output = nullptr;
  int err = 0;
  const bool failed = code != 0 && tempWriteFailure(&output, &err);
  discardAllTempFiles();
  return failed ? writeFailedCode : code;
}
