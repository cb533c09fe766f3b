/*
 * Runs code that may end the program and brings control back to the harness: runGuarded installs
 * an exit routine that jumps back into it with the exit code. initFuzzDir must come first, since
 * writeInput builds its paths from the scratch directory it makes.
 */
#include "fuzz/fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/error.h"
#include "runtime/exit.h"
#include "runtime/memory.h"
#include "runtime/settings.h"

namespace {
struct FuzzState {
  std::string dir;
  jmp_buf back;
  bool guarded = false;
};
FuzzState gFuzz;

// The descriptors a run may open and leave behind; above them nothing is
// expected to stay open.
constexpr int kWatchedFds = 256;

void fuzzExit(int code) { leaveGuardedRun(code); }
}  // namespace

void initFuzzDir() {
  if (!gFuzz.dir.empty()) return;
  char tmpl[] = "/tmp/tavelle-fuzz-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) std::abort();
  gFuzz.dir = tmpl;
  if (chdir(tmpl) != 0) std::abort();
  setenv("TAVELLE_SCREEN", (gFuzz.dir + "/screen").c_str(), 1);
  if (std::getenv("TAVELLE_FUZZ_VERBOSE") == nullptr) setenv("ERROR", "/dev/null", 1);
  unsetenv("STAMP");
  unsetenv("BLOCKMGR");
  unsetenv("PACPATH");
  unsetenv("STBLPATH");
  unsetenv("PRMSPATH");
  unsetenv("WINDOW_REND");
  setSettingsFilePath((gFuzz.dir + "/rend.env").c_str());
  resetErrorChannel();
}

std::string writeInput(const char* name, const uint8_t* data, size_t size) {
  std::string path = gFuzz.dir + "/" + name;
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) std::abort();
  size_t done = 0;
  while (done < size) {
    // write may take fewer bytes than asked, so the loop continues from done.
    ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) std::abort();
    done += static_cast<size_t>(n);
  }
  close(fd);
  return path;
}

bool inGuardedRun() { return gFuzz.guarded; }

void leaveGuardedRun(int code) {
  if (!gFuzz.guarded) std::_Exit(code);
  // setjmp returns 0 on its first pass, so exit code 0 travels as 1 and runGuarded subtracts it
  // again.
  longjmp(gFuzz.back, code + 1);
}

int runGuarded(void (*body)(void*), void* arg) {
  bool open[kWatchedFds];
  for (int fd = 0; fd < kWatchedFds; ++fd) open[fd] = fcntl(fd, F_GETFD) != -1;
  setExitRoutine(fuzzExit);
  setUsageRoutine(nullptr);
  // Stays -1 when body returns by itself, which tells that apart from exit code 0.
  int code = -1;
  gFuzz.guarded = true;
  int jumped = setjmp(gFuzz.back);
  if (jumped == 0) {
    body(arg);
  } else {
    code = jumped - 1;
    // The jump skips the body's own cleanup, so descriptors it opened are closed here, or repeated
    // runs would use them up.
    for (int fd = 3; fd < kWatchedFds; ++fd)
      if (!open[fd] && fcntl(fd, F_GETFD) != -1) close(fd);
  }
  gFuzz.guarded = false;
  setExitRoutine(fuzzExit);
  return code;
}

void startRunBytes() { trackBytes(true); }

void endRunBytes(bool exited) {
  // After a jump nothing in the body can still free its blocks.
  if (exited) freeTrackedBytes();
  trackBytes(false);
}
