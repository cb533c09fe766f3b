// kexconv: converts native image files to PNG and back, reads and writes
// raw PIX files, shows native headers and lets a user change one in place,
// so that rendered pictures can be looked at and reused.
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "image/image.h"
#include "image/kex_image.h"
#include "image/picture_name.h"
#include "image/png_read.h"
#include "platform/dos_files.h"
#include "runtime/at_args.h"
#include "runtime/error.h"
#include "runtime/exit.h"
#include "runtime/memory.h"
#include "runtime/version.h"
#include "tools/common/atomic_file.h"
#include "tools/common/straight_alpha.h"

namespace {
constexpr const char* kVersionText = "V3.27";

// Exit codes.
constexpr int kDoneExit = 0;
constexpr int kBadInputExit = 10;     // the input cannot be opened or is no image
constexpr int kNoOutputExit = 11;     // the output cannot be created
constexpr int kDamagedExit = 12;      // the input's pixels cannot be read or converted
constexpr int kWriteFailedExit = 14;  // writing the output failed
constexpr int kUsageExit = 90;

// The kinds of file on either side of a conversion.
enum class FileKind { native, pix, png };

// What the colour of a native or PIX image means: weighted by alpha already
// (associated, as the renderer composites and filters it) or not (straight,
// as PNG stores it and the texture tables hold it).
enum class AlphaKind { byFormat, associated, straight };

struct Options {
  const char* inName = nullptr;
  const char* outName = nullptr;
  int info = 0;
  int edit = 0;
  int32_t pixWidth = 0;  // a PIX input carries no size: -s gives it
  int32_t pixHeight = 0;
  int32_t level = 0;
  int32_t format = IMG_RGBA8RUN;
  const char* title = nullptr;
  AlphaKind alpha = AlphaKind::byFormat;
};

// What the exit routine must let go of, whichever way the program ends.
struct Conversion {
  Image* image = nullptr;
  Image* output = nullptr;  // the written image of an image-to-image copy
  FILE* file = nullptr;
  png_structp png = nullptr;  // writing
  png_infop info = nullptr;
  PngReader* reader = nullptr;
  // The output under a temporary name beside its own until it is complete,
  // removed when the program fails: an existing file stays as it was.
  AtomicFile out;
  bool fileIsStdout = false;
  const char* pngName = "";
  int pngFailCode = kDamagedExit;
  uint8_t* pixels = nullptr;
};
Conversion gConv;

void kexconvExit(int code) {
  // Failures let go of libpng's state too: nothing is held past an exit.
  if (gConv.png != nullptr) png_destroy_write_struct(&gConv.png, &gConv.info);
  delete gConv.reader;
  if (gConv.file != nullptr && !gConv.fileIsStdout) std::fclose(gConv.file);
  if (gConv.output != nullptr) releaseRef(gConv.output);
  if (gConv.image != nullptr) releaseRef(gConv.image);
  if (code != kDoneExit) abandonAtomicFile(&gConv.out);
  code = atomicExitCode(code, kWriteFailedExit);
  freeBytes(gConv.pixels);
  freeAtArgs();
  gConv = Conversion{};
  std::exit(code);
}

void kexconvUsage() {
  Error("Usage:   kexconv [options] inFile [outFile]\n"
        "         kexconv -e [-i] nativeFile\n"
        "options: [-i] [-l level] [-f (run|pix)] [-a (associated|straight)] [-T title]\n"
        "         [-s WIDTHxHEIGHT]\n"
        "  outFile's name says what is written: *.png an 8-bit RGBA PNG, *.pix a raw PIX\n"
        "  file (rows of r g b a bytes, no header), any other name a native image;\n"
        "  '-' writes the PNG of a native or PIX inFile to standard output.\n"
        "  A PNG holds straight colour; a PNG written from a picture (runs or pixels, as\n"
        "  polyscan writes them, or a PIX file) is divided by alpha, and a PNG read into\n"
        "  one is multiplied by it; tables and texture maps are straight and copied.\n"
        "  -e        change the header of the native nativeFile in place: each field is\n"
        "            asked for on standard input; an empty line keeps it\n"
        "  -i        print the image's header (of the output, for a PNG input;\n"
        "            after the change, with -e)\n"
        "  -l level  level to read: a mip-map level, or -1 for the colour map of index runs\n"
        "  -f form   stored form of a native output: run (6-byte runs, default) or pix\n"
        "  -T title  title of a native output (default: the PNG's Title text)\n"
        "  -s size   width and height of a PIX inFile, e.g. 640x480 (required for one)\n"
        "  -a kind   what the native or PIX image's colour is, whatever its format:\n"
        "            associated (weighted by alpha) or straight (a capture made with\n"
        "            snapwin -a below 255 is straight)\n"
        "exit codes: 0 done, 10 input not an image, 11 output not created,\n"
        "            12 input damaged or too large, 14 writing failed, 90 usage\n");
  ourExit(kUsageExit);
}

[[noreturn]] void fail(int code) { ourExit(code); }

// libpng's faults end the program; the exit routine cleans up.
[[noreturn]] void pngError(png_structp, png_const_charp message) {
  Error("kexconv: PNG error in '%s': %s\n", gConv.pngName, message);
  fail(gConv.pngFailCode);
}
void pngWarning(png_structp, png_const_charp message) {
  Error("kexconv: PNG warning in '%s': %s\n", gConv.pngName, message);
}

// "WIDTHxHEIGHT", each from 1 to 32767 so that a native copy can hold it.
bool parseSize(const char* text, int32_t* width, int32_t* height) {
  char* end = nullptr;
  long w = std::strtol(text, &end, 10);
  if (end == text || (*end != 'x' && *end != 'X')) return false;
  const char* rest = end + 1;
  long h = std::strtol(rest, &end, 10);
  if (end == rest || *end != '\0' || w < 1 || w > INT16_MAX || h < 1 || h > INT16_MAX) return false;
  *width = static_cast<int32_t>(w);
  *height = static_cast<int32_t>(h);
  return true;
}

bool hasSuffix(const char* name, const char* suffix) {
  size_t n = std::strlen(name), k = std::strlen(suffix);
  if (n < k) return false;
  for (size_t i = 0; i < k; ++i)
    if (std::tolower(static_cast<unsigned char>(name[n - k + i])) != suffix[i]) return false;
  return true;
}

bool parseLevel(const char* text, int32_t* level) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < -1 || v > 14) return false;
  *level = static_cast<int32_t>(v);
  return true;
}

Options parseArgs(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (a[0] != '-' || a[1] == '\0') {
      if (o.inName == nullptr) {
        o.inName = a;
      } else if (o.outName == nullptr) {
        o.outName = a;
      } else {
        Error("kexconv: '%s' one file name too many\n", a);
        usage();
      }
      continue;
    }
    if (a[1] == '-') version("kexconv", kVersionText, nullptr, nullptr, nullptr);
    bool takesValue = std::strcmp(a, "-l") == 0 || std::strcmp(a, "-f") == 0 || std::strcmp(a, "-T") == 0 ||
                      std::strcmp(a, "-s") == 0 || std::strcmp(a, "-a") == 0;
    if (std::strcmp(a, "-i") == 0 || std::strcmp(a, "-e") == 0) {
      (a[1] == 'i' ? o.info : o.edit) = 1;
      continue;
    }
    if (!takesValue) {
      Error("kexconv: '%s' unknown option\n", a);
      usage();
    }
    if (i + 1 >= argc) {
      Error("kexconv: '%s' more values expected\n", a);
      usage();
    }
    const char* v = argv[++i];
    if (a[1] == 'l' && !parseLevel(v, &o.level)) {
      Error("kexconv: level '%s' is not a number from -1 to 14\n", v);
      usage();
    }
    if (a[1] == 'f') {
      if (std::strcmp(v, "run") == 0) {
        o.format = IMG_RGBA8RUN;
      } else if (std::strcmp(v, "pix") == 0) {
        o.format = IMG_RGBA8PIX;
      } else {
        Error("kexconv: unknown stored form '%s'\n", v);
        usage();
      }
    }
    if (a[1] == 's' && !parseSize(v, &o.pixWidth, &o.pixHeight)) {
      Error("kexconv: size '%s' is not WIDTHxHEIGHT, each from 1 to 32767\n", v);
      usage();
    }
    if (a[1] == 'a') {
      if (std::strcmp(v, "associated") == 0) {
        o.alpha = AlphaKind::associated;
      } else if (std::strcmp(v, "straight") == 0) {
        o.alpha = AlphaKind::straight;
      } else {
        Error("kexconv: alpha kind '%s' is neither associated nor straight\n", v);
        usage();
      }
    }
    if (a[1] == 'T') o.title = v;
  }
  if (o.edit && o.outName != nullptr) {
    Error("kexconv: -e changes '%s' in place; '%s' is one file name too many\n", o.inName, o.outName);
    usage();
  }
  if (o.inName == nullptr || (o.outName == nullptr && !o.info && !o.edit)) usage();
  return o;
}

bool isPng(const char* name) {
  FILE* f = std::fopen(name, "rb");
  if (f == nullptr) return false;  // the image open reports it
  png_byte sig[8] = {};
  size_t got = std::fread(sig, 1, sizeof sig, f);
  std::fclose(f);
  return got == sizeof sig && png_sig_cmp(sig, 0, sizeof sig) == 0;
}

void dumpHeader(Image* image) {
  image->mth->dumpImage(image, stdout);
  std::fflush(stdout);
}

// The output's temporary file: the name the image library is given.
const char* beginOutput(const char* name) {
  if (beginAtomicFile("kexconv", name, &gConv.out) != 0) fail(kNoOutputExit);
  return gConv.out.tempName();
}

// The complete output takes its name; the written file's writers are closed.
void commitOutput(const char* name) {
  const char* failed = nullptr;
  int err = 0;
  if (tempWriteFailure(&failed, &err)) {
    Error("kexconv: Error writing '%s': %s\n", name, std::strerror(err));
    fail(kWriteFailedExit);
  }
  if (commitAtomicFile("kexconv", &gConv.out) != 0) fail(kWriteFailedExit);
}

FILE* createOutput(const char* name) {
  if (isStdStreamName(name)) {
    gConv.fileIsStdout = true;
    return stdout;
  }
  beginOutput(name);
  const int fd = dup(gConv.out.fd());
  FILE* f = fd >= 0 ? fdopen(fd, "wb") : nullptr;
  if (f == nullptr) {
    if (fd >= 0) close(fd);
    Error("kexconv: Cannot create '%s'\n", name);
    fail(kNoOutputExit);
  }
  return f;
}

FileKind inputKind(const char* name) {
  if (hasSuffix(name, ".pix")) return FileKind::pix;
  return isPng(name) ? FileKind::png : FileKind::native;
}

// The output's name says what it is: *.png a PNG, *.pix a PIX file, any
// other name a native image. "-" is standard output, which only a PNG can
// use: a native image's header is written last, over the start of the file.
// A name that promises another kind of file is refused.
FileKind outputKind(const Options& o, FileKind input) {
  const char* name = o.outName;
  if (isStdStreamName(name)) {
    if (input == FileKind::png) {
      Error("kexconv: a native image cannot be written to standard output ('-'); name a file\n");
      fail(kNoOutputExit);
    }
    if (o.info) {
      Error("kexconv: -i and the PNG for '-' would both go to standard output\n");
      usage();
    }
    return FileKind::png;
  }
  const NamedFormat named = formatNamedBy(name);
  if (named.kind == NamedKind::foreign) {
    Error("kexconv: '%s' names a %s file; kexconv writes PNG (*.png), PIX (*.pix) and native images\n", name,
          named.format);
    fail(kNoOutputExit);
  }
  if (named.kind == NamedKind::png && input == FileKind::png) {
    Error("kexconv: '%s' is a PNG already; name the output *.6tv for a native image or *.pix\n", o.inName);
    fail(kNoOutputExit);
  }
  if (named.kind == NamedKind::png) return FileKind::png;
  if (named.kind == NamedKind::pix) return FileKind::pix;
  return FileKind::native;
}

// Whether a native or PIX image holds associated colour. Pictures do: runs
// and pixels (what the renderer and this program write) and PIX files.
// Texture maps, mip maps, one-dimensional tables, colour maps and index
// images hold straight colour, as the texture path composites it.
bool inputIsAssociated(const Options& o, Image* image, FileKind kind) {
  if (o.alpha != AlphaKind::byFormat) return o.alpha == AlphaKind::associated;
  if (kind == FileKind::pix) return true;
  const int16_t stored = kexFormat(asKEX(image)->header);
  return stored == KEXIMG_6LHRUN || stored == KEXIMG_RGBA8PIX;
}

// The native or PIX pictures made from a PNG hold associated colour.
bool outputIsAssociated(const Options& o) { return o.alpha != AlphaKind::straight; }

int32_t imageKind(FileKind kind) { return kind == FileKind::pix ? IMAGE_KIND_PIX : IMAGE_KIND_KEX; }

// The input image of kind native or PIX, prepared at the level asked for.
Image* openInput(const Options& o, FileKind kind) {
  if (kind == FileKind::pix && o.pixWidth == 0) {
    Error("kexconv: '%s' is a PIX file; give its size with -s WIDTHxHEIGHT\n", o.inName);
    usage();
  }
  Image* image = newImage(imageKind(kind));
  takeRef(image);
  gConv.image = image;
  // A PIX file carries no size; its prepare calls keep what is set here.
  image->xres = o.pixWidth;
  image->yres = o.pixHeight;
  if (image->mth->openImage(image, o.inName, 0) != 0) {
    if (kind == FileKind::native)
      Error("kexconv: '%s' is neither a PNG nor a readable native image\n", o.inName);
    fail(kBadInputExit);
  }
  if (image->mth->prepReadImage(image, o.level) != 0) fail(kBadInputExit);
  if (o.info) dumpHeader(image);
  if (o.outName != nullptr && (image->xres <= 0 || image->yres <= 0)) {
    Error("kexconv: '%s' level %d holds no pixels\n", o.inName, o.level);
    fail(kDamagedExit);
  }
  return image;
}

void readRow(const Options& o, Image* image, int32_t y) {
  if (image->mth->fstrm2rgba8(image, image->xres, gConv.pixels) < 0) {
    Error("kexconv: '%s' cannot be read at row %d\n", o.inName, y);
    fail(kDamagedExit);
  }
}

// Native to PIX, PIX to native, or either to its own kind.
void imageToImage(const Options& o, Image* in, FileKind outKind) {
  Image* out = newImage(imageKind(outKind));
  takeRef(out);
  gConv.output = out;
  out->xres = in->xres;
  out->yres = in->yres;
  out->xoff = in->xoff;
  out->yoff = in->yoff;
  titleImage(out, "kexconv", kVersionText, o.title != nullptr ? o.title : in->title);
  int32_t format = outKind == FileKind::pix ? IMG_RGBA8PIX : o.format;
  if (out->mth->creatImage(out, beginOutput(o.outName), 0, format) != 0) fail(kNoOutputExit);
  if (out->mth->prepWriteImage(out, 0) != 0) fail(kWriteFailedExit);
  gConv.pixels = static_cast<uint8_t*>(getLBytes(static_cast<uint32_t>(in->xres) * 4));
  for (int32_t y = 0; y < in->yres; ++y) {
    readRow(o, in, y);
    if (out->mth->rgba82fstrm(out, in->xres, gConv.pixels) != 0) fail(kWriteFailedExit);
  }
  if (outKind == FileKind::native && KEXfinishImage(out) != 0) fail(kWriteFailedExit);
  gConv.output = nullptr;
  releaseRef(out);  // a PIX file's last rows reach it here
  commitOutput(o.outName);
}

void imageToPng(const Options& o, Image* image, FileKind kind) {
  const int32_t width = image->xres, height = image->yres;

  gConv.file = createOutput(o.outName);
  gConv.pngName = o.outName;
  gConv.pngFailCode = kWriteFailedExit;
  gConv.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
  if (gConv.png == nullptr) fail(kWriteFailedExit);
  gConv.info = png_create_info_struct(gConv.png);
  if (gConv.info == nullptr) fail(kWriteFailedExit);
  png_structp png = gConv.png;
  png_infop info = gConv.info;
  png_init_io(png, gConv.file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // The header's title, date and offset travel as PNG text and oFFs.
  png_text text[2] = {};
  text[0].compression = text[1].compression = PNG_TEXT_COMPRESSION_NONE;
  text[0].key = const_cast<char*>("Title");
  text[0].text = image->title;
  text[1].key = const_cast<char*>("Creation Time");
  text[1].text = image->date;
  png_set_text(png, info, text, 2);
  png_set_oFFs(png, info, image->xoff, image->yoff, PNG_OFFSET_PIXEL);
  png_write_info(png, info);

  const bool associated = inputIsAssociated(o, image, kind);
  gConv.pixels = static_cast<uint8_t*>(getLBytes(static_cast<uint32_t>(width) * 4));
  for (int32_t y = 0; y < height; ++y) {
    readRow(o, image, y);
    if (associated) toStraightAlpha(gConv.pixels, static_cast<size_t>(width));
    png_write_row(png, gConv.pixels);
  }
  png_write_end(png, info);
  if (gConv.fileIsStdout ? std::fflush(stdout) != 0 || std::ferror(stdout) != 0 : std::fclose(gConv.file) != 0) {
    gConv.file = nullptr;
    Error("kexconv: Error writing '%s'\n", o.outName);
    fail(kWriteFailedExit);
  }
  gConv.file = nullptr;
  if (!gConv.fileIsStdout) commitOutput(o.outName);
}

// An interlaced image is complete only after its last pass. Up to this many
// bytes of rows are kept at once; a larger image is decoded once per band
// of rows that fits, so that the buffer never depends on the header alone.
constexpr uint64_t kInterlaceBandBytes = 16u << 20;

[[noreturn]] void pngReadFailed() {
  Error("kexconv: PNG error in '%s': %s\n", gConv.pngName, gConv.reader->message().c_str());
  fail(kDamagedExit);
}

// Reads the PNG's header from the start of the file, as 8-bit r, g, b, a;
// returns the number of interlace passes.
int startPngRead(const char* name, png_uint_32* width, png_uint_32* height) {
  if (gConv.reader->startFile(gConv.file) != 0) pngReadFailed();
  *width = gConv.reader->width();
  *height = gConv.reader->height();
  if (*width > INT16_MAX || *height > INT16_MAX) {
    Error("kexconv: '%s' is %u x %u pixels; a native image holds at most 32767 x 32767\n", name,
          static_cast<unsigned>(*width), static_cast<unsigned>(*height));
    fail(kDamagedExit);
  }
  return gConv.reader->passes();
}

void pngToImage(const Options& o, FileKind outKind) {
  gConv.file = std::fopen(o.inName, "rb");
  if (gConv.file == nullptr) {
    Error("kexconv: Cannot open '%s'\n", o.inName);
    fail(kBadInputExit);
  }
  gConv.pngName = o.inName;
  gConv.reader = new PngReader;
  gConv.reader->warn = [](const char* message) {
    Error("kexconv: PNG warning in '%s': %s\n", gConv.pngName, message);
  };
  png_uint_32 width = 0, height = 0;
  int passes = startPngRead(o.inName, &width, &height);
  PngReader& png = *gConv.reader;

  Image* image = newImage(imageKind(outKind));
  takeRef(image);
  gConv.image = image;
  const char* title = o.title != nullptr ? o.title : png.text("Title");
  titleImage(image, "kexconv", kVersionText, title != nullptr ? title : "");
  int32_t xoff = 0, yoff = 0;
  if (png.pixelOffset(&xoff, &yoff)) {
    image->xoff = xoff;
    image->yoff = yoff;
  }
  image->xres = static_cast<int32_t>(width);
  image->yres = static_cast<int32_t>(height);
  int32_t format = outKind == FileKind::pix ? IMG_RGBA8PIX : o.format;
  if (image->mth->creatImage(image, beginOutput(o.outName), 0, format) != 0) fail(kNoOutputExit);
  if (image->mth->prepWriteImage(image, 0) != 0) fail(kWriteFailedExit);

  const bool associated = outputIsAssociated(o);
  const uint64_t rowBytes = uint64_t{width} * 4;
  if (passes == 1) {
    gConv.pixels = static_cast<uint8_t*>(getLBytes(static_cast<uint32_t>(rowBytes)));
    for (png_uint_32 y = 0; y < height; ++y) {
      if (png.readRow(gConv.pixels) != 0) pngReadFailed();
      if (associated) toAssociatedAlpha(gConv.pixels, width);
      if (image->mth->rgba82fstrm(image, static_cast<int32_t>(width), gConv.pixels) != 0) fail(kWriteFailedExit);
    }
  } else {
    // Each band's rows are complete once the last pass has passed them; the
    // rows outside it go through one scratch row.
    uint64_t bandRows = kInterlaceBandBytes / (rowBytes > 0 ? rowBytes : 1);
    if (bandRows < 1) bandRows = 1;
    if (bandRows > height) bandRows = height;
    gConv.pixels = static_cast<uint8_t*>(getLBytes(static_cast<uint32_t>((bandRows + 1) * rowBytes)));
    uint8_t* scratch = gConv.pixels + bandRows * rowBytes;
    for (uint64_t first = 0; first < height; first += bandRows) {
      if (first > 0) passes = startPngRead(o.inName, &width, &height);
      const uint64_t end = first + bandRows < height ? first + bandRows : height;
      for (int pass = 0; pass < passes; ++pass) {
        const uint64_t rows = pass + 1 == passes ? end : height;
        for (uint64_t y = 0; y < rows; ++y)
          if (png.readRow(y >= first && y < end ? gConv.pixels + (y - first) * rowBytes : scratch) != 0)
            pngReadFailed();
      }
      for (uint64_t y = first; y < end; ++y) {
        uint8_t* row = gConv.pixels + (y - first) * rowBytes;
        if (associated) toAssociatedAlpha(row, width);
        if (image->mth->rgba82fstrm(image, static_cast<int32_t>(width), row) != 0) fail(kWriteFailedExit);
      }
    }
  }
  if (png.finish() != 0) pngReadFailed();
  if (outKind == FileKind::pix) {
    if (o.info) dumpHeader(image);
    gConv.image = nullptr;
    releaseRef(image);  // writes the last rows
    commitOutput(o.outName);
    return;
  }
  if (KEXfinishImage(image) != 0) fail(kWriteFailedExit);
  gConv.image = nullptr;
  releaseRef(image);
  commitOutput(o.outName);
  if (o.info) {
    Image* written = newImage(IMAGE_KIND_KEX);
    takeRef(written);
    if (written->mth->openImage(written, o.outName, 0) == 0 &&
        written->mth->prepReadImage(written, 0) == 0)
      dumpHeader(written);
    releaseRef(written);
  }
}

// The header is read, changed on standard input and written back over the
// file's first 1024 bytes; pixels and tables stay as they are.
void editHeader(const Options& o, FileKind kind) {
  if (kind != FileKind::native) {
    Error("kexconv: '%s' is a %s file; -e changes the header of a native image\n", o.inName,
          kind == FileKind::png ? "PNG" : "PIX");
    usage();
  }
  Image* image = newImage(IMAGE_KIND_KEX);
  takeRef(image);
  gConv.image = image;
  if (image->mth->openImage(image, o.inName, dosf::RDWR) != 0) {
    Error("kexconv: '%s' is not a native image that can be changed\n", o.inName);
    fail(kBadInputExit);
  }
  if (image->mth->chagImage(image) != 0) {
    Error("kexconv: '%s' left unchanged\n", o.inName);
    fail(kUsageExit);
  }
  if (KEXputHeader(asKEX(image)) != 0) fail(kWriteFailedExit);
  if (o.info) {
    std::printf("\n");
    KEXdumpHeader(asKEX(image)->header, stdout);
    std::fflush(stdout);
  }
}
}  // namespace

int main(int argc, char** argv) {
  setExitRoutine(kexconvExit);
  setUsageRoutine(kexconvUsage);
  installTempFileCleanup();
  initAtArgs(&argc, &argv, "kexconv", nullptr);
  Options o = parseArgs(argc, argv);
  FileKind in = inputKind(o.inName);
  if (o.edit) {
    editHeader(o, in);
  } else if (in == FileKind::png) {
    if (o.outName == nullptr) {
      Error("kexconv: '%s' is a PNG; -i shows the header of a native image\n", o.inName);
      usage();
    }
    pngToImage(o, outputKind(o, in));
  } else {
    const FileKind out = o.outName != nullptr ? outputKind(o, in) : FileKind::png;
    Image* image = openInput(o, in);
    if (o.outName != nullptr) {
      if (out == FileKind::png) {
        imageToPng(o, image, in);
      } else {
        imageToImage(o, image, out);
      }
    }
  }
  ourExit(kDoneExit);
}
