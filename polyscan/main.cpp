/*
 * Turns a command line into one render. processArgs settles the command and the display
 * parameters, these are copied into the scene and option records, and renderToDisplay does the
 * work. The end goes through ourExit, not a return.
 */
#include "display/display.h"
#include "image/image.h"
#include "polyscan/driver.h"
#include "polyscan/options.h"
#include "polyscan/process_args.h"
#include "polyscan/render_api.h"
#include "runtime/at_args.h"
#include "runtime/exit.h"
#include "runtime/timer.h"

int main(int argc, char** argv) {
  // Both routines are set before processArgs, since a bad argument already ends in them.
  setExitRoutine(polyscanExit);
  setUsageRoutine(polyscanUsage);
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
  // Passing the addresses of the driver fields lets polyscanExit see their current values on an
  // early exit too.
  renderToDisplay(scene, options, params, &driverState().display, &driverState().progFreed);

  freeAtArgs();
  stamp("polyscan end");
  ourExit(0);
}
