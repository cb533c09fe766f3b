#include "snapwin/snap_exit.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "runtime/error.h"
#include "runtime/exit.h"

SnapState& snapState() {
  static SnapState state;
  return state;
}

void snapwinExit(int code) {
  SnapState& state = snapState();
  if (state.display != nullptr) {
    Display* display = state.display;
    state.display = nullptr;
    releaseRef(display);
  }
  // A capture cut short has no header yet; a file that only looks like an
  // image would be worse than none.
  if (state.output.fd >= 0) {
    discardTempFile(&state.output);
    ::close(state.output.fd);
    state.output = TempFile{};
  }
  std::exit(code);
}

void snapwinUsage() {
  Error("Usage:   snapwin [options] outImgFile\n");
  Error("options: [-a alpha] [-r xRes yRes] [-o xOff yOff] [-T title] \n");
  ourExit(kUsageExit);
}
