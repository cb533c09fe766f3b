#include <unistd.h>

#include "image/image_null.h"
#include "image/kex_image.h"
#include "runtime/error.h"
#include "runtime/memory.h"

// The entries are positional and must stay in the order of the ImageMethods members.
const ImageMethods kKEXMethods = {
    KEXopenImage,   KEXpathOpenImage, KEXcreatImage,  KEXprepReadImage, KEXprepWriteImage,
    KEXfstrm2rgba8, KEXfstrm2sbrun,   KEXfstrm2tbrun, KEXrgba82fstrm,   KEXsbrun2fstrm,
    KEXtbrun2fstrm, KEXchagImage,     KEXdumpImage,   KEXputAscFormat,
};

// The renderer writes sbruns and reads tables straight from the descriptor.
const ImageMethods kKEXRenderMethods = {
    KEXopenImage,   KEXpathOpenImage, KEXcreatImage,  KEXprepReadImage, KEXprepWriteImage,
    kNullToRgba8,   kNullToSbrun,     kNullToTbrun,   kNullFromRgba8,   KEXsbrun2fstrm,
    kNullFromTbrun, kNullChag,        kNullDump,      KEXputNoFormat,
};

KEXImage* KEXnewImage(const ImageMethods* methods) {
  KEXImage* image = newObjectOf<KEXImage>(KEXfreeImage);
  initImage(image);
  image->format = -1;
  image->mth = methods;
  image->header = KEXnewHeader();
  image->mipTable = newMipTable();
  image->cmap = KEXnewCMap();
  image->cmapLen = kKexCMapEntries;
  image->cmapRow = 0;
  image->sequential = 0;
  image->prepared = 0;
  return image;
}

int KEXflushImage(KEXImage* image) {
  if (image->stream != nullptr) image->stream->flush(image->stream, 1);
  return 0;
}

int KEXfinishImage(Image* base) {
  KEXImage* image = asKEX(base);
  if (image->mode != IMAGE_MODE_WRITE || image->finished) return 0;
  image->finished = 1;
  KEXflushImage(image);
  int32_t stored = kexStored(image);
  // A pipe or device has had the header first; it can only be what it said.
  if (image->sequential) {
    if (kexWidth(image->header) == image->xres && kexHeight(image->header) == image->yres) return 0;
    Error("KEXfinishImage: '%s' is a pipe or device: its header, written first, cannot become %d x %d\n", image->name,
          image->xres, image->yres);
    return 1;
  }
  setKexWidth(image->header, static_cast<int16_t>(image->xres));
  setKexHeight(image->header, static_cast<int16_t>(image->yres));
  if (KEXputHeader(image) != 0) return 1;
  if ((stored == KEXIMG_MIPMAP || stored == KEXIMG_MIPMAP_R_TXTR_ONLY) && KEXputMipTable(image) != 0)
    return 1;
  if ((stored == KEXIMG_2RUNMAP || stored == KEXIMG_COLORMAP) && KEXputCMap(image) != 0) return 1;
  return 0;
}

void KEXfreeImage(Object* object) {
  KEXImage* image = static_cast<KEXImage*>(object);
  // A failure has printed its message; the file is closed all the same so
  // that neither the descriptor nor the memory is lost.
  KEXfinishImage(image);
  // Freed only now, since completing the file needs the stream, descriptor, header and tables.
  freeFileStream(image->stream);
  if (image->fd != -1) ::close(image->fd);
  KEXfreeHeader(image->header);
  freeMipTable(image->mipTable);
  KEXfreeCMap(image->cmap);
  freeObject(image);
}
