#pragma once
#include <cstdint>

struct Display;

// The renderer's program-wide state: the attached display (released by
// every exit), the progress option and whether the scan loop already
// cleared the progress line.
struct DriverState {
  Display* display = nullptr;
  const char* progressText = nullptr;
  int32_t progFreed = 1;  // nothing to clear until the scan loop starts
};
DriverState& driverState();

// The renderer's own exit routine: clears the progress line, releases the
// display, exits.
[[noreturn]] void polyscanExit(int code);
