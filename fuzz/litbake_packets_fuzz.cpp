// Packet files through the pre-shader: its action table, the vertex and
// facet shading and the packet writers, with the file's lights or, for
// inputs of odd length, one light from the command line.
#include "fuzz/fuzz_support.h"
#include "litbake/litbake_args.h"
#include "litbake/litbake_run.h"
#include "scene/attr_types.h"
#include "scene/packet_filter.h"

namespace {
// What a run leaves in the modules when an exit ends it in the middle: what
// runLitbake would have let go of. Its own context was on its stack; the
// blocks it held are freed with the run's other blocks.
void releaseRun() {
  freeAttrTypes();
  freeOpenPacketFilters();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (initFuzzDir(), true);
  (void)ready;
  const std::string in = writeInput("in.pac", data, size);
  const std::string out = writeInput("out.pac", nullptr, 0);
  LitbakeCommand cmd;
  cmd.inName = in.c_str();
  cmd.outName = out.c_str();
  if (size % 2 == 1) {
    LightSpec& l = cmd.lights[0];
    l = LightSpec{};
    l.dir[0] = 1.0f;
    l.dir[1] = 1.0f;
    l.dir[2] = -1.0f;
    l.colour[0] = l.colour[1] = l.colour[2] = 255;
    cmd.numLights = 1;
  }
  auto run = [&] { runLitbake(&cmd); };
  startRunBytes();
  const bool exited = runGuarded(run) >= 0;
  if (exited) releaseRun();
  endRunBytes(exited);
  return 0;
}
