#include "runtime/check_intr.h"

#include <atomic>
#include <csignal>

#include "platform/dos_console.h"
#include "runtime/error.h"
#include "runtime/exit.h"

namespace {
// quitOnKey is set as each frame starts (the same value for every frame of
// a program); the scan loop of any thread may find the key.
struct InterruptState {
  std::atomic<int32_t> quitOnKey{0};
  std::atomic<int32_t> interrupted{0};
  volatile std::sig_atomic_t breakFlag = 0;
};
InterruptState gIntr;

void onKeyboardBreak(int) {
  gIntr.breakFlag = 1;
  std::signal(SIGINT, SIG_IGN);
  ourExit(9);
}
}  // namespace

void initCheckIntr(int32_t quitOnKey) {
  gIntr.quitOnKey = quitOnKey;
  if (quitOnKey) startKeyPolling();
}

void checkIntr() {
  // Without -Q the keyboard is not looked at (a terminal check per scan
  // line costs a system call).
  if (!gIntr.quitOnKey || !dosKeyWaiting()) return;
  while (dosKeyWaiting()) {
    if (dosDirectConsoleInput() < 0) break;
  }
  gIntr.interrupted = 1;
  ourExit(9);
}

int32_t userInterrupted() { return gIntr.interrupted; }

void ourInit() {
  if (std::signal(SIGINT, onKeyboardBreak) == SIG_ERR) {
    Error("ourInit: Couldn't initialize interrupt handler\n");
    ourExit(8);
  }
}

int32_t userBreak() { return gIntr.breakFlag; }
