// Texture images as the importer takes them (PNG or JPEG bytes, embedded
// in a model or read from a file): decoded, halved to the largest side
// kept and written as a mip-map table file.
#include "fuzz/fuzz_support.h"
#include "importer/texture_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (initFuzzDir(), true);
  (void)ready;
  auto run = [&] {
    TextureImage image;
    if (decodeTextureBytes(data, size, "in", &image) == 0) writeTextureTable("out.mip", image);
  };
  runGuarded(run);
  return 0;
}
