// Packet files through pacdump: every record decoder, includes followed,
// bodies without a decoder hex-dumped for inputs of odd length.
#include <cstdio>

#include "fuzz/fuzz_support.h"
#include "scene/packet_filter.h"
#include "tools/pacdump/pac_dump.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FILE* sink = (initFuzzDir(), std::fopen("/dev/null", "w"));
  const std::string in = writeInput("in.pac", data, size);
  PacdumpOptions options;
  options.inName = in.c_str();
  options.dump.hexBodies = size % 2 == 1;
  auto run = [&] { pacdump(options, sink); };
  startRunBytes();
  const bool exited = runGuarded(run) >= 0;
  freeOpenPacketFilters();
  endRunBytes(exited);
  return 0;
}
