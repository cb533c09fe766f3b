#pragma once
// The single way out of a program. A program installs its own exit routine
// (which must end the process) and its usage routine (prints the usage text
// and exits); without them ourExit just exits and usage exits with 90.

using ExitRoutine = void (*)(int code);
using UsageRoutine = void (*)();

[[noreturn]] void ourExit(int code);
[[noreturn]] void usage();

void setExitRoutine(ExitRoutine routine);
void setUsageRoutine(UsageRoutine routine);

// Work that runs on a thread of its own, beside others, must not end the
// process: while exits are caught on a thread, ourExit there throws
// CaughtExit, and whoever started the work stops it and reports on the
// calling thread. Returns the thread's previous setting.
struct CaughtExit {
  int code;
};
bool catchExitsOnThisThread(bool on);
