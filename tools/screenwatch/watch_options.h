#pragma once
#include <cstdint>

// What the command line asks of screenwatch.
struct WatchOptions {
  int scale = 1;                  // window pixels per screen pixel, each way
  long frames = 0;                // 0: no limit; else quit after this many looks
  double seconds = 0;             // 0: no limit
  const char* shotName = nullptr; // PNG of what the window showed last, at the end
};

// Fills `options` from argv; a bad command line goes to usage() after a message.
void parseWatchOptions(int argc, char** argv, WatchOptions* options);
