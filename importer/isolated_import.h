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

// What loadModel does: checkModelClaims, then loadModelIsolated within the
// default limits.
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
