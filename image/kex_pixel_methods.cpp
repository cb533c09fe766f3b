/*
 * Moves pixels between callers and an image, as plain rgba8 pixels, colour runs or index runs.
 * Each method picks a codec by the format stored in the header, checks that the image is open in
 * the right direction, runs the codec and turns a fault into a printed message and a failure
 * value. The choice goes by kexStored rather than image->format, because the latter merges stored
 * codes such as 2 and 21.
 */
#include "image/kex_codec.h"
#include "runtime/error.h"

namespace {
enum class Direction { read, write };

// The caller passes the result in, because failure is 1 in two of the writers and -1 in the other
// methods.
int unsupported(KEXImage* image, const char* who, int32_t stored, int result) {
  Error("%s: Unsupported image format '%s'\n", who, kexFormatName(image, stored));
  return result;
}

// Reading and writing through one stream are not mixed.
bool ready(KEXImage* image, const char* who, Direction dir) {
  int32_t want = dir == Direction::read ? IMAGE_MODE_READ : IMAGE_MODE_WRITE;
  // KEXcreatImage can set the mode without having a stream, so both are tested.
  if (image->stream != nullptr && image->mode == want) return true;
  Error("%s: Error image '%s' is not open for %s\n", who, image->name,
        dir == Direction::read ? "reading" : "writing");
  return false;
}

// Both fault codes end as -1, so only the message tells a caller which one it was.
int readFault(const char* who, int fault) {
  if (fault == kCodecRunTooLong) {
    Error("%s: Error run longer than the pixels asked for\n", who);
  } else {
    Error("%s: Error in file read\n", who);
  }
  return -1;
}

int writeFault(const char* who, int result) {
  Error("%s: Error in file write\n", who);
  return result;
}

bool isPixFormat(int32_t stored) {
  // These five share the pix codecs. KEXIMG_COLORMAP has 4-byte items as well but is left out,
  // since its rows are read from the map in memory.
  return stored == KEXIMG_RGBA8PIX || stored == KEXIMG_TXRMAP || stored == KEXIMG_MIPMAP ||
         stored == KEXIMG_ONEDRGBA8 || stored == KEXIMG_MIPMAP_R_TXTR_ONLY;
}
bool isIndexFormat(int32_t stored) { return stored == KEXIMG_2RUN || stored == KEXIMG_2RUNMAP; }
}  // namespace

int KEXfstrm2rgba8(Image* base, int32_t n, uint8_t* rgba8) {
  constexpr const char* kWho = "KEXfstrm2rgba8";
  KEXImage* image = asKEX(base);
  int32_t stored = kexStored(image);
  int (*codec)(KEXImage*, int32_t, uint8_t*) = nullptr;
  if (isPixFormat(stored)) codec = pixToRgba8;
  else if (stored == KEXIMG_ONEDBYTE) codec = byteToRgba8;
  else if (stored == KEXIMG_6LHRUN) codec = runToRgba8;
  else if (isIndexFormat(stored)) codec = indexToRgba8;
  else if (stored == KEXIMG_COLORMAP) codec = cmapToRgba8;
  else return unsupported(image, kWho, stored, -1);
  if (!ready(image, kWho, Direction::read)) return -1;
  // The count is the codec's own and need not be n: byteToRgba8 returns n, but cmapToRgba8 returns
  // 1 after filling n pixels with a single map entry.
  int got = codec(image, n, rgba8);
  return got < 0 ? readFault(kWho, got) : got;
}

int KEXfstrm2sbrun(Image* base, int32_t n, SbRun* runs) {
  constexpr const char* kWho = "KEXfstrm2sbrun";
  KEXImage* image = asKEX(base);
  int32_t stored = kexStored(image);
  int (*codec)(KEXImage*, int32_t, SbRun*) = nullptr;
  if (isPixFormat(stored)) codec = pixToSbrun;
  else if (stored == KEXIMG_ONEDBYTE) codec = byteToSbrun;
  else if (stored == KEXIMG_6LHRUN) codec = runToSbrun;
  else if (isIndexFormat(stored)) codec = indexToSbrun;
  else if (stored == KEXIMG_COLORMAP) codec = cmapToSbrun;
  else return unsupported(image, kWho, stored, -1);
  if (!ready(image, kWho, Direction::read)) return -1;
  int32_t got = codec(image, n, runs);
  if (got < 0) return readFault(kWho, got);
  // compactsbrun works on the array in place and gets the count by address, so the number to
  // return is taken after it.
  if (image->compact) compactsbrun(runs, &got);
  return got;
}

int KEXfstrm2tbrun(Image* base, int32_t n, TbRun* runs) {
  constexpr const char* kWho = "KEXfstrm2tbrun";
  KEXImage* image = asKEX(base);
  int32_t stored = kexStored(image);
  // Other formats are refused before the stream is touched, so a wrong call consumes no items.
  if (!isIndexFormat(stored)) return unsupported(image, kWho, stored, -1);
  if (!ready(image, kWho, Direction::read)) return -1;
  int got = indexToTbrun(image, n, runs);
  return got < 0 ? readFault(kWho, got) : got;
}

int KEXrgba82fstrm(Image* base, int32_t n, const uint8_t* rgba8) {
  constexpr const char* kWho = "KEXrgba82fstrm";
  KEXImage* image = asKEX(base);
  int32_t stored = kexStored(image);
  int (*codec)(KEXImage*, int32_t, const uint8_t*) = nullptr;
  // A file made here never carries 21, and byte and index forms need a quantiser.
  if (stored == KEXIMG_RGBA8PIX || stored == KEXIMG_MIPMAP || stored == KEXIMG_ONEDRGBA8 ||
      stored == KEXIMG_MIPMAP_R_TXTR_ONLY)
    codec = pixFromRgba8;
  else if (stored == KEXIMG_6LHRUN) codec = runFromRgba8;
  else if (stored == KEXIMG_COLORMAP) codec = cmapFromRgba8;
  else return unsupported(image, kWho, stored, 1);
  if (!ready(image, kWho, Direction::write)) return 1;
  return codec(image, n, rgba8) != 0 ? writeFault(kWho, 1) : 0;
}

int KEXsbrun2fstrm(Image* base, int32_t m, SbRun* runs) {
  constexpr const char* kWho = "KEXsbrun2fstrm";
  KEXImage* image = asKEX(base);
  // This changes the caller's array even if the call then fails, while the caller's own count
  // stays as it was. The array must therefore not be sent again with the old count.
  if (image->compact) compactsbrun(runs, &m);
  int32_t stored = kexStored(image);
  int (*codec)(KEXImage*, int32_t, const SbRun*) = nullptr;
  // The choice is narrower than in KEXrgba82fstrm: formats 22, 23 and 27 are accepted there but
  // refused here, so their pixels must come as rgba8.
  if (stored == KEXIMG_RGBA8PIX) codec = pixFromSbrun;
  else if (stored == KEXIMG_6LHRUN) codec = runFromSbrun;
  else if (stored == KEXIMG_COLORMAP) codec = cmapFromSbrun;
  else return unsupported(image, kWho, stored, 1);
  if (!ready(image, kWho, Direction::write)) return 1;
  return codec(image, m, runs) != 0 ? writeFault(kWho, 1) : 0;
}

int KEXtbrun2fstrm(Image* base, int32_t m, const TbRun* runs) {
  constexpr const char* kWho = "KEXtbrun2fstrm";
  KEXImage* image = asKEX(base);
  int32_t stored = kexStored(image);
  // Failure is -1 here, while the other two writers return 1; a test for non-zero fits all three.
  if (!isIndexFormat(stored)) return unsupported(image, kWho, stored, -1);
  if (!ready(image, kWho, Direction::write)) return -1;
  return indexFromTbrun(image, m, runs) != 0 ? writeFault(kWho, -1) : 0;
}
