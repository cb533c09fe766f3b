#pragma once
#include "display/display.h"
#include "platform/temp_file.h"

// Exit codes.
inline constexpr int kDoneExit = 0;
inline constexpr int kNoHandlerExit = 8;
inline constexpr int kInterruptedExit = 9;
inline constexpr int kNoImageExit = 11;
inline constexpr int kWriteFailedExit = 14;
inline constexpr int kUsageExit = 90;
inline constexpr int kNoDisplayExit = 92;

inline constexpr const char* kSnapVersion = "V3.20";

// What the exit routine lets go of, whichever way the program ends.
struct SnapState {
  Display* display = nullptr;  // holds one reference while open
  // The capture under a temporary name beside the output's until it is
  // complete: a failed one leaves no file, and an existing one as it was.
  TempFile output;
};
SnapState& snapState();

// Releases the display, removes an incomplete capture on failure, exits.
void snapwinExit(int code);
// The usage text, then exit code 90.
void snapwinUsage();
