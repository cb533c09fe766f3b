// Native image files through the image library: the header dump, every
// level a file may hold (the colour map of index runs, the image, mip-map
// levels) read row by row in all three pixel forms, and the table loaders
// that the shaders use; PIX files of a size the input's length picks.
#include <cstdio>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "image/image.h"
#include "shading/table.h"
#include "shading/tables.h"

namespace {
// Rows are read into buffers of the width the image claims, within the
// 16-bit sizes of the format (the reader must refuse anything larger).
constexpr int32_t kMaxReadPixels = 1 << 16;

void readLevel(const std::string& in, int32_t level, int form) {
  Ref<Image> image(newImage(IMAGE_KIND_KEX));
  if (image->mth->openImage(image.get(), in.c_str(), 0) != 0) return;
  if (image->mth->prepReadImage(image.get(), level) != 0) return;
  if (image->xres <= 0 || image->yres <= 0 || image->xres > kMaxReadPixels) return;
  static std::vector<uint8_t> pixels;
  static std::vector<SbRun> sbruns;
  static std::vector<TbRun> tbruns;
  pixels.resize(size_t(image->xres) * 4);
  sbruns.resize(size_t(image->xres));
  tbruns.resize(size_t(image->xres));
  for (int32_t y = 0; y < image->yres; ++y) {
    int got = form == 0   ? image->mth->fstrm2rgba8(image.get(), image->xres, pixels.data())
              : form == 1 ? image->mth->fstrm2sbrun(image.get(), image->xres, sbruns.data())
                          : image->mth->fstrm2tbrun(image.get(), image->xres, tbruns.data());
    if (got < 0) return;
  }
}

void loadTable(const std::string& in) {
  Ref<Image> image(newImage(IMAGE_KIND_KEX));
  if (image->mth->openImage(image.get(), in.c_str(), 0) != 0) return;
  if (image->mth->prepReadImage(image.get(), 0) != 0) return;
  Table* table = nullptr;
  switch (image->format) {
    case IMG_MIPMAP:
    case IMG_TXTRONLY: table = newRGBA8MipMap(image.get(), TU_TEXTURE); break;
    case IMG_1DBYTE: table = newByteTable(image.get(), TU_HILITE); break;
    case IMG_1DRGBA8: table = newRGBA8Table(image.get(), TU_ENVIR); break;
    default: return;
  }
  if (table != nullptr) table->kindFree(table);
}

void readPix(const std::string& in, int32_t width, int32_t height) {
  Ref<Image> image(newImage(IMAGE_KIND_PIX));
  image->xres = width;
  image->yres = height;
  if (image->mth->openImage(image.get(), in.c_str(), 0) != 0) return;
  if (image->mth->prepReadImage(image.get(), 0) != 0) return;
  std::vector<uint8_t> pixels(size_t(width) * 4);
  for (int32_t y = 0; y < height; ++y)
    if (image->mth->fstrm2rgba8(image.get(), width, pixels.data()) < 0) return;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FILE* sink = (initFuzzDir(), std::fopen("/dev/null", "w"));
  const std::string in = writeInput("in.6tv", data, size);
  const int form = static_cast<int>(size % 3);
  auto run = [&] {
    {
      Ref<Image> image(newImage(IMAGE_KIND_KEX));
      if (image->mth->openImage(image.get(), in.c_str(), 0) == 0) image->mth->dumpImage(image.get(), sink);
    }
    for (int32_t level : {-1, 0, 1, 2}) readLevel(in, level, form);
    loadTable(in);
    readPix(in, static_cast<int32_t>(size % 13) + 1, static_cast<int32_t>(size % 7) + 1);
  };
  startRunBytes();
  const bool exited = runGuarded(run) >= 0;
  endRunBytes(exited);
  return 0;
}
