#include "display/display.h"
#include "image/image.h"
#include "polyscan/aascan.h"
#include "polyscan/driver.h"
#include "polyscan/options.h"
#include "polyscan/process_args.h"
#include "polyscan/read_packets.h"
#include "polyscan/render_setup.h"
#include "runtime/at_args.h"
#include "runtime/exit.h"
#include "runtime/timer.h"

int main(int argc, char** argv) {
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

  Skeleton* skeleton = nullptr;
  OutputDesc* od = nullptr;
  initRender(&params, &skeleton, &od, cmd.renderFlags, cmd.quitOnKey, display, cmd.title);
  readPackets(cmd.inName, renderActions, cmd.matchString, skeleton);

  stamp("XXTime Start aa");
  aascan(skeleton, od, cmd.progressText, &driverState().progFreed, params.filtertype);
  stamp("XXTime End   aa");

  freeRender(skeleton, od, &driverState().display);
  freeAtArgs();
  stamp("polyscan end");
  ourExit(0);
}
