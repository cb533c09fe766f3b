// Argument files: the input is the file "a" in the scratch directory, read
// with "-@ a", so that "-@ a" inside it names itself; "b" holds "-@ a".
#include "fuzz/fuzz_support.h"
#include "runtime/at_args.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    initFuzzDir();
    const char other[] = "-@ a";
    writeInput("b", reinterpret_cast<const uint8_t*>(other), sizeof other - 1);
    return true;
  }();
  (void)ready;
  writeInput("a", data, size);
  char prog[] = "fuzzer", at[] = "-@", name[] = "a", last[] = "x";
  char* argv[] = {prog, at, name, last, nullptr};
  int argc = 4;
  char** v = argv;
  auto run = [&] {
    initAtArgs(&argc, &v, "fuzzer", nullptr);
    // Every argument is a whole string inside the file's buffer.
    size_t total = 0;
    for (int i = 0; i < argc; ++i) total += __builtin_strlen(v[i]);
    if (v[argc] != nullptr) __builtin_trap();
    (void)total;
  };
  startRunBytes();
  const bool exited = runGuarded(run) >= 0;
  freeAtArgs();
  endRunBytes(exited);
  return 0;
}
