#include <new>
#include <stdexcept>

#include "display/display.h"
#include "image/image.h"
#include "platform/temp_file.h"
#include "polyscan/driver.h"
#include "polyscan/options.h"
#include "polyscan/polyscan_exit.h"
#include "polyscan/process_args.h"
#include "polyscan/render_api.h"
#include "runtime/at_args.h"
#include "runtime/error.h"
#include "runtime/exit.h"
#include "runtime/timer.h"

namespace {
[[noreturn]] void polyscanMain(int argc, char** argv) {
  setExitRoutine(polyscanExit);
  setUsageRoutine(polyscanUsage);
  // Interrupted, it removes the image it was writing.
  installTempFileCleanup();
  // The renderer writes image files and reads tables: the reduced method table.
  useImageLibrary(ImageLibrary::renderer);
  initTime();
  stamp("polyscan begin");
  initAtArgs(&argc, &argv, "polyscan", nullptr);

  CommandLine cmd;
  DispParams params{};
  Display* display = nullptr;
  processArgs(argc, argv, &cmd, &params, &display);

  SceneInput scene;
  scene.path = cmd.inName;
  scene.matchString = cmd.matchString;
  RenderOptions options;
  options.filterType = params.filtertype;
  options.renderFlags = cmd.renderFlags;
  options.quitOnKey = cmd.quitOnKey;
  options.progressText = cmd.progressText;
  options.title = cmd.title;
  options.threads = renderThreads(cmd);
  driverState().progressText = cmd.progressText;
  renderToDisplay(scene, options, params, &driverState().display, &driverState().progFreed);

  freeAtArgs();
  stamp("polyscan end");
  ourExit(kDoneExit);
}
}  // namespace

// What the standard library cannot allocate ends the run as the renderer's
// own allocations do: "error allocating", exit code 1.
int main(int argc, char** argv) {
  try {
    polyscanMain(argc, argv);
  } catch (const std::bad_alloc&) {
    Error("polyscan: error allocating memory\n");
  } catch (const std::length_error&) {
    Error("polyscan: error allocating memory\n");
  } catch (const std::exception& e) {
    Error("polyscan: %s\n", e.what());
  }
  ourExit(kNoMemoryExit);
}
