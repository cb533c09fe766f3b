#pragma once
#include <cstdint>
#include <cstdio>

#include "runtime/object.h"
#include "scene/file_stream.h"

// Library format codes; native files store their own codes (kex_image.h).
inline constexpr int32_t IMG_UNDEFINED = 0;
inline constexpr int32_t IMG_RGBA8PIX = 1;
inline constexpr int32_t IMG_RGBA8RUN = 2;
inline constexpr int32_t IMG_INDEXPIX = 3;
inline constexpr int32_t IMG_INDEXPIXMAP = 4;
inline constexpr int32_t IMG_INDEXRUN = 5;
inline constexpr int32_t IMG_INDEXRUNMAP = 6;
inline constexpr int32_t IMG_COLORMAP = 7;
inline constexpr int32_t IMG_MIPMAP = 8;
inline constexpr int32_t IMG_1DBYTE = 9;
inline constexpr int32_t IMG_1DRGBA8 = 10;
inline constexpr int32_t IMG_TXTRONLY = 20;

// Image kinds for newImage.
inline constexpr int32_t IMAGE_KIND_KEX = 1;
inline constexpr int32_t IMAGE_KIND_PIX = 2;

// In-memory pixel forms. rgba8 pixels are plain bytes r, g, b, a.
struct SbRun {
  uint8_t r, g, b, a;
  int16_t count;  // pixels of this colour
};
static_assert(sizeof(SbRun) == 6);

// The 32-bit programs' tbrun is three bytes with the index unaligned at byte 1.
struct __attribute__((packed)) TbRun {
  uint8_t count;
  uint16_t index;  // colour-map entry, 0 to 511
};
static_assert(sizeof(TbRun) == 3);

struct Image;
struct MipTable;

// The per-kind method table; slot order is fixed. Open, create, prepare and
// the rgba8/sbrun writers return 0 or 1, tbrun2fstrm 0 or -1, readers the
// number of items produced or -1.
struct ImageMethods {
  int (*openImage)(Image* image, const char* name, int flags);
  int (*pathOpenImage)(Image* image, const char* pathVar, const char* name, int flags);
  int (*creatImage)(Image* image, const char* name, int flags, int32_t format);
  int (*prepReadImage)(Image* image, int32_t level);
  int (*prepWriteImage)(Image* image, int32_t level);
  int (*fstrm2rgba8)(Image* image, int32_t n, uint8_t* rgba8);
  int (*fstrm2sbrun)(Image* image, int32_t n, SbRun* runs);
  int (*fstrm2tbrun)(Image* image, int32_t n, TbRun* runs);
  int (*rgba82fstrm)(Image* image, int32_t n, const uint8_t* rgba8);
  int (*sbrun2fstrm)(Image* image, int32_t m, SbRun* runs);  // may merge the caller's runs
  int (*tbrun2fstrm)(Image* image, int32_t m, const TbRun* runs);
  int (*chagImage)(Image* image);
  int (*dumpImage)(Image* image, FILE* out);
  // Not a slot: the names the kind's messages give stored format codes.
  const char* (*formatName)(int32_t storedCode);
};

// Every slot reports "ImageNullRtn: Function not defined" and returns 0.
extern const ImageMethods kImageNullMethods;

struct Image : Object {
  int32_t fd;          // -1 when no file
  FileStream* stream;  // none until opened or created
  int32_t format;      // library code; -1 for a fresh native image
  int32_t xres, yres;  // size of the current level
  int32_t xoff, yoff;
  char title[128];
  char date[28];
  char name[128];
  int32_t compact;     // 1: merge equal neighbouring sbruns on read and write
  int32_t level;
  int32_t swapped;     // the file is in the other byte order
  int32_t mode;        // 0 none, 1 reading, 2 writing
  MipTable* mipTable;  // native images only
  const ImageMethods* mth;
};

inline constexpr int32_t IMAGE_MODE_NONE = 0;
inline constexpr int32_t IMAGE_MODE_READ = 1;
inline constexpr int32_t IMAGE_MODE_WRITE = 2;

// Which method tables newImage installs: the full library (litbake, snapwin,
// tools) or the renderer's reduced one (native writing and table reading
// only, no PIX kind, empty format names).
enum class ImageLibrary : int32_t { full = 0, renderer = 1 };
void useImageLibrary(ImageLibrary library);
ImageLibrary imageLibrary();

// Kind 1 native, kind 2 PIX; anything else (and kind 2 in the renderer's
// library) gives null. The new image has reference count 0.
Image* newImage(int32_t kind);
void initImage(Image* image);
// An empty title gives "Tavelle <versionText> -- <programName> output".
void titleImage(Image* image, const char* programName, const char* versionText, const char* title);
const char* putAscFormat(int32_t code);
void compactsbrun(SbRun* runs, int32_t* count);
int dumpImage(Image* image, FILE* out);
