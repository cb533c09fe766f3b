// snapwin: copies a window of the screen into a native image file.
#include "display/display.h"
#include "runtime/at_args.h"
#include "runtime/check_intr.h"
#include "runtime/error.h"
#include "runtime/exit.h"
#include "runtime/timer.h"
#include "snapwin/capture.h"
#include "snapwin/snap_exit.h"
#include "snapwin/snap_options.h"

int main(int argc, char** argv) {
  // Both routines are set before the arguments are parsed, because a bad argument already ends the
  // program through them.
  setExitRoutine(snapwinExit);
  setUsageRoutine(snapwinUsage);
  ourInit();
  initTime();
  stamp("snapwin begin");
  initAtArgs(&argc, &argv, "snapwin", nullptr);
  SnapOptions options = parseSnapArgs(argc, argv);

  Display* display = newDisplay();
  if (display == nullptr) {
    Error("snapwin: Error opening display\n");
    ourExit(kNoDisplayExit);
  }
  takeRef(display);
  // Registered so that snapwinExit can release the display when captureWindow ends the program
  // half-way.
  snapState().display = display;

  if (!placeWindow(display, options)) {
    // Cleared before the release; otherwise snapwinExit would release the same reference again.
    snapState().display = nullptr;
    releaseRef(display);
    Error("snapwin: WARNING Specified window off screen\n");
  } else {
    captureWindow(display, options);
    snapState().display = nullptr;
    releaseRef(display);
  }
  freeAtArgs();
  stamp("snapwin end");
  // A window off the screen is only a warning and also ends here, with code 0.
  ourExit(kDoneExit);
}
