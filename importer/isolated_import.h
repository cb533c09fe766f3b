#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "importer/model_load.h"

// The import library runs in a child process: a crash, a runaway
// allocation or an endless loop inside it ends the child, not the caller,
// which gets the model back through a pipe or a message saying why not.
struct ImportLimits {
  uint64_t memoryBytes = 0;  // address space the child may add; 0: the default
  int seconds = 0;           // wall-clock time; 0: the default
};

// The default limits: half the machine's memory (1 to 16 GB) and 600 s,
// unless set otherwise for the process (a fuzzing harness, whose inputs
// must end within seconds).
ImportLimits defaultImportLimits();
void setDefaultImportLimits(const ImportLimits& limits);

// Loads the model in a child process within the limits. 0, or 1 after a
// message naming the file and the reason: the library's own message, "the
// importer crashed (...)", "ran out of memory" or "timed out".
int loadModelIsolated(const char* path, const LoadOptions& options, const ImportLimits& limits, Model* model);

// The child is a fresh program, tavelle-import-child, where one is found
// (beside the running program, in the libexec/tavelle folder beside its bin
// folder or above the library holding this code, in the build tree or the
// configured prefix); without one, a fork of a process of one thread.
// The helper's main: what it is told on its command line, the answer on
// its descriptor 3.
int runImportHelper(int argc, char** argv);

// What loadModel does: checkModelClaims; binary PLY and STL of the simple
// kind through our own reader (simple_mesh.h); else loadModelIsolated
// within the default limits, or in this process, with a warning, in a
// process of several threads where no helper is found.
int loadModelChecked(const char* path, const LoadOptions& options, Model* model);

// Checks what the file claims against what it holds, where the format lets
// that be done cheaply (the element counts of a PLY header against the
// bytes after it; a PLY header that never ends; the counts of an OFF file; a name that is not a regular
// file): 0, or 1 with the reason.
int checkModelClaims(const char* path, std::string* why);

// The model as bytes, little-endian field by field (0, or 1 when a count
// does not fit its 32 bits), and back. decodeModel checks every count
// against the bytes left and every index against what it names: 0, or 1
// with the reason (the model then holds nothing).
int encodeModel(const Model& model, std::vector<uint8_t>* bytes);
int decodeModel(const uint8_t* bytes, size_t size, Model* model, std::string* why);
