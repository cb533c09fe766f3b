#include "polyscan/driver.h"

#include <cstdlib>
#include <cstring>

#include "display/display.h"
#include "platform/temp_file.h"
#include "polyscan/progress.h"
#include "polyscan/polyscan_exit.h"
#include "runtime/error.h"

DriverState& driverState() {
  static DriverState state;
  return state;
}

void polyscanExit(int code) {
  DriverState& state = driverState();
  if (state.progFreed == 0) {
    ProgressState progress;
    initProgress(&progress, state.progressText);
    freeProgress(&progress);
  }
  if (state.display != nullptr) {
    // Whatever references are still held: the display's buffers and hooks
    // go, the video mode stays.
    Display* display = state.display;
    state.display = nullptr;
    display->refCount = 0;
    freeDisplay(display);
  }
  // A header that could not be written (exit 14) says which file and why;
  // a failed stream write (exit 1) has said so itself.
  const char* output = nullptr;
  int err = 0;
  if (code == kImageWriteExit && tempWriteFailure(&output, &err))
    Error("polyscan: cannot write '%s': %s\n", output, std::strerror(err));
  // An image not completed is removed, not left looking finished.
  discardAllTempFiles();
  std::exit(code);
}
