#include "polyscan/driver.h"

#include <cstdlib>

#include "polyscan/progress.h"

DriverState& driverState() {
  static DriverState state;
  return state;
}

void polyscanExit(int code) {
  DriverState& state = driverState();
  if (state.progFreed == 0) freeProgress();
  std::exit(code);
}
