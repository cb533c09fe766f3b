/*
 * Writes finished pixels to an already open file as JPEG, PPM or a grey PNG mask, and maps file
 * extensions and format words to PictureFormat. Each writer follows the same path: streamOn puts a
 * stdio stream on a duplicate of the caller's descriptor, the encoder fills it, and finish
 * flushes, closes and reports. A writer clears errno just before encoding, so that a reason given
 * afterwards belongs to this file. JPEG and PPM take RGB rows, such as flattenOver makes from
 * associated RGBA, while the mask reads the alpha bytes directly.
 */
#include "render/picture_formats.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

// jpeglib.h needs FILE declared before it.
#include <jpeglib.h>
#include <png.h>

#include "runtime/error.h"

namespace {

// Compares without regard to case. The length test comes first because name + n - m would point
// before the string for a name shorter than the extension; for "A.PNG" and ".png" it compares from
// index 1.
bool endsWith(const char* name, const char* ext) {
  const size_t n = std::strlen(name), m = std::strlen(ext);
  return n >= m && strcasecmp(name + n - m, ext) == 0;
}

// A stdio stream of its own over fd, so that the caller's descriptor stays
// open for the sync and rename that make the file final.
FILE* streamOn(const char* program, int fd, const char* outName) {
  const int own = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  FILE* out = own >= 0 ? fdopen(own, "wb") : nullptr;
  if (out == nullptr) {
    // The message comes before close, which could change errno. Without a FILE to own it, the
    // duplicate has to be closed here.
    Error("%s: cannot write '%s': %s\n", program, outName, std::strerror(errno));
    if (own >= 0) close(own);
  }
  return out;
}

// Flushes and closes out: 0, or 1 after a message (err: the errno value of
// a failure seen before, else 0).
int finish(const char* program, FILE* out, const char* outName, bool encoded, int err) {
  // Buffered data may reach the file only now, so a full disk can show up here although the
  // encoder succeeded. The stream is closed even after a failed flush, and err keeps the first
  // reason found.
  const bool flushed = std::fflush(out) == 0 && !std::ferror(out);
  if (!flushed && err == 0) err = errno;
  const bool closed = std::fclose(out) == 0;
  if (!closed && err == 0) err = errno;
  if (encoded && flushed && closed) return 0;
  Error("%s: cannot write '%s': %s\n", program, outName, err != 0 ? std::strerror(err) : "encoding failed");
  return 1;
}

struct JpegError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
};
// libjpeg requires that error_exit does not return. The cast back to JpegError works because mgr
// is its first member, so info->err also points to the whole struct.
[[noreturn]] void jpegFail(j_common_ptr info) { longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }
void jpegQuiet(j_common_ptr) {}

// Kept apart from anything with a destructor: longjmp leaves this frame.
bool encodeJpeg(FILE* out, int width, int height, const uint8_t* rgb, int quality) {
  jpeg_compress_struct info{};
  JpegError err{};
  info.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpegFail;
  err.mgr.output_message = jpegQuiet;
  // Set before jpeg_create_compress so that a failure there lands here too; info starts zeroed,
  // which lets jpeg_destroy_compress run on an object that was not fully created.
  if (setjmp(err.jump) != 0) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, out);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    // libjpeg advances next_scanline, which gives the row's byte offset: row 2 of a 640 pixel wide
    // picture starts at 2 * 640 * 3 = 3840. The widening to size_t keeps large pictures from
    // overflowing int.
    JSAMPROW row = const_cast<JSAMPROW>(rgb + size_t(info.next_scanline) * size_t(width) * 3);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace

// Leaves *format untouched when it returns false, as formatByWord does.
bool formatOfName(const char* name, PictureFormat* format) {
  if (endsWith(name, ".png")) return (*format = PictureFormat::png), true;
  if (endsWith(name, ".jpg") || endsWith(name, ".jpeg")) return (*format = PictureFormat::jpeg), true;
  if (endsWith(name, ".ppm") || endsWith(name, ".pnm")) return (*format = PictureFormat::ppm), true;
  if (endsWith(name, ".6tv")) return (*format = PictureFormat::native), true;
  return false;
}

bool formatByWord(const char* word, PictureFormat* format) {
  struct Entry {
    const char* word;
    PictureFormat format;
  };
  static const Entry kWords[] = {{"png", PictureFormat::png},      {"jpeg", PictureFormat::jpeg},
                                 {"jpg", PictureFormat::jpeg},     {"ppm", PictureFormat::ppm},
                                 {"pnm", PictureFormat::ppm},      {"6tv", PictureFormat::native},
                                 {"native", PictureFormat::native}};
  for (const Entry& e : kWords)
    if (strcasecmp(word, e.word) == 0) return (*format = e.format), true;
  return false;
}

const char* formatWord(PictureFormat format) {
  switch (format) {
    case PictureFormat::png: return "png";
    case PictureFormat::jpeg: return "jpg";
    case PictureFormat::ppm: return "ppm";
    case PictureFormat::native: return "6tv";
  }
  return "png";
}

std::vector<uint8_t> flattenOver(const std::vector<uint8_t>& rgba, const uint8_t colour[3]) {
  std::vector<uint8_t> rgb(rgba.size() / 4 * 3);
  for (size_t i = 0, o = 0; i + 3 < rgba.size(); i += 4, o += 3) {
    const unsigned rest = 255u - rgba[i + 3];
    for (int c = 0; c < 3; ++c) {
      // The pixel's colour is already multiplied by its alpha, so only the background is scaled,
      // rounded to nearest. With value 100, alpha 128 and background 200: (200 * 127 + 127) / 255
      // = 100, giving 200. The clamp catches colours larger than their alpha allows.
      const unsigned v = rgba[i + c] + (colour[c] * rest + 127) / 255;
      rgb[o + c] = static_cast<uint8_t>(v > 255 ? 255 : v);
    }
  }
  return rgb;
}

int writeRenderJpeg(const char* program, int fd, const char* outName, int width, int height,
                    const std::vector<uint8_t>& rgb, int quality) {
  FILE* out = streamOn(program, fd, outName);
  if (out == nullptr) return 1;
  errno = 0;
  const bool encoded = encodeJpeg(out, width, height, rgb.data(), quality);
  return finish(program, out, outName, encoded, encoded ? 0 : errno);
}

int writeRenderPpm(const char* program, int fd, const char* outName, int width, int height,
                   const std::vector<uint8_t>& rgb) {
  FILE* out = streamOn(program, fd, outName);
  if (out == nullptr) return 1;
  errno = 0;
  const std::string header = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  const bool encoded = std::fwrite(header.data(), 1, header.size(), out) == header.size() &&
                       std::fwrite(rgb.data(), 1, rgb.size(), out) == rgb.size();
  return finish(program, out, outName, encoded, encoded ? 0 : errno);
}

int writeRenderMask(const char* program, int fd, const char* outName, int width, int height,
                    const std::vector<uint8_t>& rgba) {
  std::vector<uint8_t> grey(rgba.size() / 4);
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = rgba[i * 4 + 3];
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(width);
  png.height = static_cast<png_uint_32>(height);
  png.format = PNG_FORMAT_GRAY;
  FILE* out = streamOn(program, fd, outName);
  if (out == nullptr) return 1;
  errno = 0;
  const bool encoded = png_image_write_to_stdio(&png, out, 0, grey.data(), 0, nullptr) != 0;
  // Saved before png_image_free, which may change errno.
  const int err = errno;
  png_image_free(&png);
  return finish(program, out, outName, encoded, encoded ? 0 : err);
}
