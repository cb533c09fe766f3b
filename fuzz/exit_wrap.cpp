// For harnesses around a program's own main: its exit routine ends with
// exit(), which the link sends here (-Wl,--wrap=exit) so that a guarded run
// comes back to the harness instead of ending the fuzzer.
#include <cstdlib>

#include "fuzz/fuzz_support.h"

extern "C" [[noreturn]] void __real_exit(int code);

extern "C" [[noreturn]] void __wrap_exit(int code) {
  if (inGuardedRun()) leaveGuardedRun(code);
  __real_exit(code);
}
