// Band files as tavelle-stitch reads them: the title and header checked
// against each other, then every row of the band read.
#include <vector>

#include "fuzz/fuzz_support.h"
#include "tools/common/band_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (initFuzzDir(), true);
  (void)ready;
  const std::string in = writeInput("band.6tv", data, size);
  BandFile band;
  auto run = [&] {
    if (openBandFile("tavelle-stitch", in, &band) != 0) return;
    std::vector<uint8_t> row(size_t(band.width) * 4);
    for (int32_t y = band.rows.y0; y < band.rows.y1; ++y)
      if (readBandRow(&band, "tavelle-stitch", row.data()) != 0) break;
  };
  runGuarded(run);
  closeBandFile(&band);
  return 0;
}
