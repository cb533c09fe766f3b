// The screen file: the input is its start (header, DAC, video memory), the
// rest of the file zeros. It is opened as a program finds it, attached as
// the display, and converted to a picture as screenview does.
#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "display/display.h"
#include "fuzz/fuzz_support.h"
#include "platform/video_screen.h"
#include "tools/common/screen_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::vector<uint8_t> rgb;
  static bool ready = (initFuzzDir(), true);
  (void)ready;
  const std::string path = writeInput("screen", data, size);
  // Even inputs get the full length of a screen file, odd ones stay short.
  if (size % 2 == 0 && truncate(path.c_str(), 1024 + kVideoMemoryBytes) != 0) __builtin_trap();
  auto run = [&] {
    VideoScreen* screen = openVideoScreen(false);
    if (screen != nullptr) {
      uint16_t width = 0, height = 0;
      if (screenFrameSize(screen, &width, &height)) {
        rgb.resize(size_t(width) * height * 3);
        convertScreenFrame(screen->memory, screen->dac, width, height, rgb.data());
      }
    }
    closeVideoScreen();
    if (Display* d = newDisplay()) {
      takeRef(d);
      releaseRef(d);
    }
    closeVideoScreen();
  };
  startRunBytes();
  const bool exited = runGuarded(run) >= 0;
  endRunBytes(exited);
  return 0;
}
