#pragma once
#include <cstdint>

// The capture's command line, after argument files were expanded.
struct SnapOptions {
  uint8_t alpha = 255;
  bool sizeGiven = false;  // -r: otherwise the whole screen
  int32_t xRes = 0, yRes = 0;
  bool offsetGiven = false;
  int32_t xOff = 0, yOff = 0;  // left column, bottom row counted upwards
  const char* title = "";
  const char* outName = nullptr;
};

// Parses left to right; the usage text, the version banner and bad
// arguments end the program with code 90.
SnapOptions parseSnapArgs(int argc, char** argv);

// The value of a number the way atoi reads it (leading blanks, a sign,
// digits up to the first other character, 0 for none), held to 32 bits.
int32_t atoiValue(const char* text);
