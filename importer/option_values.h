#pragma once
#include "importer/vec3.h"

// Numbers on the command lines of modelimport and tavelle-render. Each
// failure prints one message that starts with program and names the option.

// A whole finite number, nothing after it.
bool parseFloat(const char* text, float* out);
// The n numbers after option argv[*i]; *i is left on the last one.
bool takeFloats(const char* program, int argc, char** argv, int* i, int n, float* out);
bool takeVec(const char* program, int argc, char** argv, int* i, Vec3* out);
