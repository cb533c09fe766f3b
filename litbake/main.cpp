/*
 * Installs the exit and usage routines before parsing can need them, runs the bake and leaves
 * through ourExit with its code.
 */
#include "litbake/litbake_args.h"
#include "litbake/litbake_run.h"
#include "runtime/at_args.h"
#include "runtime/exit.h"
#include "runtime/timer.h"

int main(int argc, char** argv) {
  setExitRoutine(litbakeExit);
  setUsageRoutine(printLitbakeUsage);
  initTime();
  stamp("litbake begin");
  initAtArgs(&argc, &argv, "litbake", nullptr);

  LitbakeCommand cmd;
  parseLitbakeArgs(argc, argv, &cmd);
  const int code = runLitbake(&cmd);

  // Released only after the run, because cmd points into argv.
  freeAtArgs();
  stamp("litbake end");
  ourExit(code);
}
