// Mesh files through our own reader of PLY, STL and OBJ, which runs in the
// caller's process: the first byte of the input picks the file's kind, the
// rest is the file. Whatever it reads or leaves to the import library, it
// must not read out of bounds, size anything beyond what the file holds, or
// hang.
#include "fuzz/fuzz_support.h"
#include "importer/simple_mesh.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (initFuzzDir(), true);
  (void)ready;
  if (size == 0) return 0;
  static const char* const kKinds[] = {"in.ply", "in.stl", "in.obj"};
  const std::string in = writeInput(kKinds[data[0] % 3], data + 1, size - 1);
  auto run = [&] {
    Model model;
    LoadOptions options;
    options.guessUp = (data[0] & 4) != 0;
    readSimpleMesh(in.c_str(), options, &model);
  };
  runGuarded(run);
  return 0;
}
