#pragma once
#include <cstdio>

#include "tools/pacdump/body_dump.h"

// Exit codes of pacdump.
inline constexpr int kDoneExit = 0;
inline constexpr int kUsageExit = 2;
inline constexpr int kCannotOpenExit = 3;  // input missing or match string invalid
inline constexpr int kDamagedExit = 4;     // the file stops being readable

struct PacdumpOptions {
  const char* inName = nullptr;       // "-": standard input
  const char* matchString = nullptr;  // null: every packet
  bool followIncludes = true;         // false: list include packets only
  DumpOptions dump;
};

// Lists the packets of the input on out; messages go through Error. Returns
// one of the exit codes above.
int pacdump(const PacdumpOptions& options, FILE* out);
