// Model files through tavelle-render as a user runs it: the first byte of
// the input picks the file's kind (its name's ending), the rest is the
// file, which is also there as in.mtl and t.png for the names an OBJ file
// may give. The import runs in its child process with limits short enough
// for a fuzzer; the model is then placed, lit, its textures made into
// tables and the picture rendered on one thread.
#include "fuzz/fuzz_support.h"
#include "importer/isolated_import.h"

int renderMain(int argc, char** argv);

namespace {
const char* const kKinds[] = {".obj", ".ply", ".dae", ".stl", ".off", ".gltf", ".3ds", ".fbx",
                              ".x",   ".ac",  ".ase", ".md2", ".lwo", ".glb",  ".smd", ".nff"};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (initFuzzDir(), setDefaultImportLimits({uint64_t{512} << 20, 2}), true);
  (void)ready;
  if (size == 0) return 0;
  const std::string name = std::string("in") + kKinds[data[0] % (sizeof kKinds / sizeof kKinds[0])];
  std::string in = writeInput(name.c_str(), data + 1, size - 1);
  writeInput("in.mtl", data + 1, size - 1);
  writeInput("t.png", data + 1, size - 1);
  char prog[] = "tavelle-render", sizeOpt[] = "-s", w[] = "24", h[] = "16", threads[] = "-j", one[] = "1",
       out[] = "out.png";
  char* argv[] = {prog, sizeOpt, w, h, threads, one, in.data(), out, nullptr};
  auto run = [&] { renderMain(8, argv); };
  runGuarded(run);
  return 0;
}
