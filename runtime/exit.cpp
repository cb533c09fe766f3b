/*
 * Ends the program through ourExit, which throws on a thread that catches exits and otherwise runs
 * any installed routine before std::exit.
 */
#include "runtime/exit.h"

#include <cstdlib>

namespace {
struct ProgramRoutines {
  ExitRoutine exitRoutine = nullptr;
  UsageRoutine usageRoutine = nullptr;
};
ProgramRoutines gRoutines;
thread_local bool tCatchExits = false;
}  // namespace

bool catchExitsOnThisThread(bool on) {
  const bool was = tCatchExits;
  tCatchExits = on;
  return was;
}

void setExitRoutine(ExitRoutine routine) { gRoutines.exitRoutine = routine; }
void setUsageRoutine(UsageRoutine routine) { gRoutines.usageRoutine = routine; }

void ourExit(int code) {
  // Thrown before the exit routine is looked at, so that routine does not run for such a thread.
  if (tCatchExits) throw CaughtExit{code};
  if (gRoutines.exitRoutine != nullptr) gRoutines.exitRoutine(code);
  std::exit(code);
}

void usage() {
  if (gRoutines.usageRoutine != nullptr) gRoutines.usageRoutine();
  ourExit(90);
}
