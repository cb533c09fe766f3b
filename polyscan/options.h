#pragma once
#include <cstdint>

#include "polyscan/render_api.h"  // the render flags -F, -V and -X set

// What the command line says, before the display settles the rest.
struct CommandLine {
  const char* inName = nullptr;
  const char* outName = nullptr;
  const char* matchString = nullptr;
  int32_t renderFlags = 0;
  bool quitOnKey = false;
  const char* progressText = nullptr;
  const char* title = "";
  int32_t threads = 0;          // -j; 0: the POLYSCAN_THREADS setting, else 1

  bool filterGiven = false;
  int16_t filterType = 0;
  bool noScreen = false;        // -R
  bool noDisk = false;          // -E
  bool offsetGiven = false;
  int16_t xOff = 0, yOff = 0;
  bool resGiven = false;
  int16_t xRes = 0, yRes = 0;
  bool shrinkGiven = false;
  int32_t shrink = 0;
  bool dither = false;          // -d
  bool builtInParams = false;   // -D
};

// Parses the arguments left to right. Errors print their message and call
// usage; "--" prints the version banner. Neither returns.
void parseCommandLine(int argc, char** argv, CommandLine* cmd);

// Threads to render on: -j, else the POLYSCAN_THREADS setting, else 1.
int32_t renderThreads(const CommandLine& cmd);

[[noreturn]] void polyscanUsage();
