#include "polyscan/driver.h"
#include "display/display.h"
#include "polyscan/options.h"
#include "polyscan/process_args.h"
#include "polyscan/read_packets.h"
#include "runtime/at_args.h"
#include "runtime/error.h"
#include "runtime/exit.h"
#include "runtime/timer.h"

int main(int argc, char** argv) {
  setExitRoutine(polyscanExit);
  setUsageRoutine(polyscanUsage);
  initTime();
  stamp("polyscan begin");
  initAtArgs(&argc, &argv, "polyscan", nullptr);

  CommandLine cmd;
  DispParams params{};
  Display* display = nullptr;
  processArgs(argc, argv, &cmd, &params, &display);

  readPackets(cmd.inName, renderActions, cmd.matchString, nullptr);

  releaseRef(display);
  driverState().display = nullptr;
  freeAtArgs();
  stamp("polyscan end");
  ourExit(0);
}
