// PNG input through kexconv itself (its PNG reader lives in its main file,
// built into this harness under another name): the input converted to a
// native image, as "kexconv in.png out.6tv" does. Even inputs are written
// as 6-byte runs, odd ones as PIX.
#include "fuzz/fuzz_support.h"

int kexconvMain(int argc, char** argv);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (initFuzzDir(), true);
  (void)ready;
  std::string in = writeInput("in.png", data, size);
  std::string out = size % 2 == 0 ? "out.6tv" : "out.pix";
  char prog[] = "kexconv";
  char* argv[] = {prog, in.data(), out.data(), nullptr};
  auto run = [&] { kexconvMain(3, argv); };
  runGuarded(run);
  return 0;
}
