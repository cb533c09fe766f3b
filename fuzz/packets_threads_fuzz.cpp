// Packet files rendered on one thread and on three: the pictures must be
// the same to the byte (the scan loop's bands are a matter of speed only).
// A file whose render on one thread ends in an error is not rendered again.
#include <vector>

#include "fuzz/fuzz_support.h"
#include "polyscan/render_api.h"
#include "scene/packet_filter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (initFuzzDir(), initRenderAttrTypes(), true);
  (void)ready;
  const std::string in = writeInput("in.pac", data, size);
  SceneInput scene;
  scene.path = in.c_str();
  RenderOptions options;
  options.width = 37;
  options.height = 23;
  options.filterType = static_cast<int16_t>(size % 6) - 1;
  std::vector<uint8_t> one, three;
  options.threads = 1;
  auto runOne = [&] { renderToRows(scene, options, &one); };
  startRunBytes();
  const bool exited = runGuarded(runOne) >= 0;
  freeOpenPacketFilters();
  endRunBytes(exited);
  if (exited) return 0;
  options.threads = 3;
  auto runThree = [&] { renderToRows(scene, options, &three); };
  if (runGuarded(runThree) >= 0 || three != one) __builtin_trap();
  freeOpenPacketFilters();
  return 0;
}
