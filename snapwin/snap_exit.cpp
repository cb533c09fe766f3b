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
  // image would be worse than none. Devices and links are left alone.
  struct stat info{};
  if (state.partialOutput != nullptr && code != kDoneExit && lstat(state.partialOutput, &info) == 0 &&
      S_ISREG(info.st_mode))
    unlink(state.partialOutput);
  state.partialOutput = nullptr;
  std::exit(code);
}

void snapwinUsage() {
  Error("Usage:   snapwin [options] outImgFile\n");
  Error("options: [-a alpha] [-r xRes yRes] [-o xOff yOff] [-T title] \n");
  ourExit(kUsageExit);
}
