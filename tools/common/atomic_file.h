#pragma once
#include <string>

#include "platform/temp_file.h"

// Pictures are written under a fresh temporary name beside their final one
// (made with mkstemp: hidden, ".<name>.tmp.<host>.<pid>.XXXXXX", never a
// name someone could plant a link under beforehand) and renamed into place
// when complete and on disk, so that a reader, or a rerun looking for what
// is missing, never sees half a file.
struct AtomicFile {
  TempFile file;
  std::string finalName;
  int fd() const { return file.fd; }
  // The temporary file's name: what the image library is given to create.
  const char* tempName() const;
};

// Makes the temporary file for finalName: 0, or 1 after
// "program: cannot write 'finalName': reason", so that a long render does
// not start for nothing.
int beginAtomicFile(const char* program, const std::string& finalName, AtomicFile* f);
// Syncs the file, renames it into place and closes it: 0, or 1 after a
// message naming the output and the reason (the temporary file is removed).
int commitAtomicFile(const char* program, AtomicFile* f);
// Removes the temporary file and closes it.
void abandonAtomicFile(AtomicFile* f);

// For a program's exit routine, with the code it was asked to exit with:
// removes every temporary file of the process and says which code to use,
// writeFailedCode when a write to one of them failed (the failing write
// has named the output and the reason), else code.
int atomicExitCode(int code, int writeFailedCode);
