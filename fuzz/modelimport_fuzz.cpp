// Models through modelimport: the input read as an OBJ file by the Open
// Asset Import Library, placed, clipped, projected and written as a packet
// file, as "modelimport in.obj out.pac" does.
#include "fuzz/fuzz_support.h"

int modelimportMain(int argc, char** argv);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (initFuzzDir(), true);
  (void)ready;
  std::string in = writeInput("in.obj", data, size);
  char prog[] = "modelimport", out[] = "out.pac";
  char* argv[] = {prog, in.data(), out, nullptr};
  auto run = [&] { modelimportMain(3, argv); };
  runGuarded(run);
  return 0;
}
