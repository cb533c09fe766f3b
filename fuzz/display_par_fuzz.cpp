// The display parameter file: read into the parameters and the display's
// window, then the window clipped against the screen as the renderer does.
#include <cstdlib>

#include "display/di_draw.h"
#include "display/disp_params.h"
#include "display/display.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Display* display = [] {
    initFuzzDir();
    setenv("PRMSPATH", ".", 1);
    Display* d = newDisplay();
    if (d == nullptr) __builtin_trap();
    takeRef(d);
    return d;
  }();
  writeInput("display.par", data, size);
  auto run = [&] {
    DispParams params{};
    getDispParams(display, &params);
    ScreenDesc view{};
    clipScreen(&display->screen, &display->window, &view);
  };
  startRunBytes();
  const bool exited = runGuarded(run) >= 0;
  endRunBytes(exited);
  return 0;
}
