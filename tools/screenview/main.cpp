/*
 * Saves one still of the shared screen as a PNG file or to standard output. main checks the
 * arguments, opens the screen, and only then opens the output for writeScreenPng. Each way out
 * goes through ourExit with one of the codes below.
 */
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/video_screen.h"
#include "runtime/error.h"
#include "runtime/exit.h"
#include "tools/screenview/screen_png.h"

namespace {
// Exit codes.
constexpr int kDoneExit = 0;
constexpr int kUsageExit = 2;
constexpr int kNoScreenExit = 3;  // no screen file, or not a usable one
constexpr int kWriteExit = 4;     // the PNG file cannot be written

void screenviewUsage() {
  Error("usage: screenview outPngFile\n");
  Error("  Writes what the screen shows (video memory through the palette) into a PNG\n");
  Error("  file (\"-\": standard output). The screen is the file named by TAVELLE_SCREEN,\n");
  Error("  by default $XDG_RUNTIME_DIR/tavelle-screen or /tmp/tavelle-screen-<uid>.\n");
  Error("  Exit codes: 0 written, 2 bad usage, 3 no usable screen, 4 the file cannot be written.\n");
  ourExit(kUsageExit);
}

// The format must hold one %s for arg. usage() reaches screenviewUsage through setUsageRoutine,
// which main therefore calls first.
[[noreturn]] void badUsage(const char* format, const char* arg) {
  Error(format, arg);
  usage();
}
}  // namespace

int main(int argc, char** argv) {
  setUsageRoutine(screenviewUsage);
  const char* outName = nullptr;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0) usage();
    // A lone "-" passes as a file name and selects standard output below.
    if (arg[0] == '-' && arg[1] != '\0') badUsage("screenview: unknown option '%s'\n", arg);
    if (outName != nullptr) badUsage("screenview: more than one output file ('%s')\n", arg);
    outName = arg;
  }
  if (outName == nullptr) badUsage("screenview: no output file%s\n", "");

  // Looking must not change the screen: no creating, no repairing.
  const VideoScreen* screen = openVideoScreen(false);
  if (screen == nullptr) ourExit(kNoScreenExit);

  bool toStdout = std::strcmp(outName, "-") == 0;
  // Opened only after the screen, so a missing screen does not truncate an existing file.
  FILE* out = toStdout ? stdout : std::fopen(outName, "wb");
  if (out == nullptr) {
    Error("screenview: Cannot create '%s'\n", outName);
    ourExit(kWriteExit);
  }
  int failed = writeScreenPng(screen, out, outName);
  // Buffered data may fail to reach the disk only at the close, so its result counts too.
  if (!toStdout && std::fclose(out) != 0) failed = 1;
  if (failed) {
    // No half-written PNG stays behind.
    if (!toStdout) unlink(outName);
    ourExit(kWriteExit);
  }
  closeVideoScreen();
  ourExit(kDoneExit);
}
