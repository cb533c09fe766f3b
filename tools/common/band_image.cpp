/*
 * Writes native images row by row, and reads band files back while checking them. A writer is
 * opened, given its rows, finished and then freed; finishing does not free, so the free is needed
 * after a failed row or finish too. A band is opened, read row by row while a hash and a row count
 * build up in BandFile, and closed. Opening compares title with header, and reading the last row
 * compares the hash with the title's sum.
 */
#include "tools/common/band_image.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "image/image.h"
#include "image/kex_image.h"
#include "runtime/error.h"
#include "runtime/object.h"

namespace {
// The renderer's own version text, which its images carry in their title.
constexpr const char* kVersionText = "V3.27";
}  // namespace

int openNativeWriter(NativeWriter* w, const char* program, const std::string& path, int32_t width, int32_t height,
                     const char* title, int32_t yoff, const char* date) {
  Image* image = newImage(IMAGE_KIND_KEX);
  if (image == nullptr) return 1;
  // This reference is given back below on failure, or by freeNativeWriter once w holds the image.
  takeRef(image);
  titleImage(image, "polyscan", kVersionText, title);
  // Comes after titleImage, so that the caller's date is the one that stays; a text too long for
  // the field is cut.
  if (date != nullptr) std::snprintf(image->date, sizeof image->date, "%s", date);
  image->xres = width;
  image->yres = height;
  image->yoff = yoff;
  if (image->mth->creatImage(image, path.c_str(), 0, IMG_RGBA8RUN) != 0 ||
      image->mth->prepWriteImage(image, 0) != 0) {
    Error("%s: cannot write '%s'\n", program, path.c_str());
    releaseRef(image);
    return 1;
  }
  w->image = image;
  w->width = width;
  return 0;
}

int writeNativeRow(NativeWriter* w, const char* program, const uint8_t* rgba) {
  for (int32_t x = 0; x < w->width;) {
    const uint8_t* p = rgba + 4 * size_t(x);
    // n counts equal pixels from x on and stops at the row's end. A row A A A B gives a run of 3,
    // then one of 1, with x going from 0 to 3 to 4.
    int32_t n = 1;
    while (x + n < w->width && std::memcmp(p, p + 4 * size_t(n), 4) == 0) ++n;
    // n is at most the width, so widths up to 32767 fit the 16-bit count.
    SbRun run{p[0], p[1], p[2], p[3], static_cast<int16_t>(n)};
    if (w->image->mth->sbrun2fstrm(w->image, 1, &run) != 0) {
      Error("%s: cannot write the image rows\n", program);
      return 1;
    }
    x += n;
  }
  return 0;
}

int finishNativeWriter(NativeWriter* w, const char* program) {
  if (KEXfinishImage(w->image) != 0) {
    Error("%s: cannot complete the image\n", program);
    return 1;
  }
  return 0;
}

void freeNativeWriter(NativeWriter* w) {
  if (w->image != nullptr) releaseRef(w->image);
  // With the pointer cleared, a second call does nothing.
  w->image = nullptr;
}

int openBandFile(const char* program, const std::string& path, BandFile* band) {
  const char* name = path.c_str();
  Image* image = newImage(IMAGE_KIND_KEX);
  if (image == nullptr) return kBandUnreadable;
  takeRef(image);
  // Stored before the checks that can fail, so that closeBandFile releases the image after an
  // error return as well.
  band->image = image;
  band->path = path;
  if (image->mth->openImage(image, name, 0) != 0 || image->mth->prepReadImage(image, 0) != 0) {
    Error("%s: cannot read the band '%s'\n", program, name);
    return kBandUnreadable;
  }
  BandTitle title;
  if (!parseBandTitle(image->title, &title)) {
    Error("%s: '%s' is not a band of a frame (its title is '%s')\n", program, name, image->title);
    return kBandNotABand;
  }
  band->band = title.band, band->bands = title.bands, band->width = title.width, band->height = title.height;
  band->render = title.render, band->sum = title.sum;
  // The title gives the whole picture's height, and the rows this file must hold follow from it.
  // Band 1 of 3 in a picture of 10 rows runs from 10 / 3 = 3 up to 20 / 3 = 6, so the header must
  // show yres 3 and yoff 3.
  band->rows = bandRows(band->band, band->bands, band->height);
  band->date = image->date;
  if (image->format != IMG_RGBA8RUN || image->xres != band->width ||
      image->yres != band->rows.y1 - band->rows.y0 || image->yoff != band->rows.y0) {
    Error("%s: '%s' says it is %s, but holds %d x %d pixels from row %d\n", program, name, image->title,
          image->xres, image->yres, image->yoff);
    return kBandNotABand;
  }
  return 0;
}

namespace {
// True when the band's file holds whole items its reader has not taken yet:
// buffered ones or bytes behind the descriptor's position. A part of an item
// at the end is a file cut short.
bool bandHasBytesLeft(const BandFile* band) {
  const FileStream* fs = band->image->stream;
  if (fs == nullptr) return false;
  if (fs->itemCnt > 0) return true;
  struct stat st;
  // Moving by 0 only asks for the position. A stream that cannot seek gives -1 and counts as
  // having nothing left.
  const off_t at = ::lseek(fs->fd, 0, SEEK_CUR);
  return at >= 0 && ::fstat(fs->fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > at;
}
}  // namespace

int readBandRow(BandFile* band, const char* program, uint8_t* rgba) {
  if (band->image->mth->fstrm2rgba8(band->image, band->width, rgba) != band->width) {
    if (bandHasBytesLeft(band))
      Error("%s: the band '%s' is damaged: its runs do not decode to the rows it claims\n", program,
            band->path.c_str());
    else
      Error("%s: the band '%s' ends early\n", program, band->path.c_str());
    return kBandUnreadable;
  }
  // Folding in row after row gives the same result as one hash over all the band's decoded pixels,
  // so the order of the rows matters.
  band->hash = hashBytes(band->hash, rgba, size_t(band->width) * 4);
  // The sum can be compared only once the last row is in; until then a return of 0 says just that
  // the row was decoded.
  if (++band->rowsRead == band->rows.y1 - band->rows.y0 && band->hash != band->sum) {
    Error("%s: the band '%s' is damaged: its pixels do not match the sum it was written with\n", program,
          band->path.c_str());
    return kBandUnreadable;
  }
  return 0;
}

void closeBandFile(BandFile* band) {
  if (band->image != nullptr) releaseRef(band->image);
  band->image = nullptr;
}
