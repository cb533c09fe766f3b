#include "polyscan/driver.h"
#include "polyscan/options.h"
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
  parseCommandLine(argc, argv, &cmd);
  Error("%s: Error opening display\n", getPgmName());
  ourExit(92);
}
