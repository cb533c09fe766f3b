#include "polyscan/driver.h"

#include <cstdlib>

#include "display/display.h"
#include "polyscan/progress.h"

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
  std::exit(code);
}
