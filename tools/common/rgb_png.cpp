/*
 * Writes an RGB buffer to an open FILE through libpng and turns any failure into one closing
 * message and a return of 1. A libpng error jumps from pngError back into writeRows, which returns
 * false, so writeRgbPng still frees the libpng structs. The caller keeps the FILE and closes it.
 */
#include "tools/common/rgb_png.h"

#include <png.h>

#include <csetjmp>
#include <vector>

#include "runtime/error.h"

namespace {
// libpng requires that an error handler does not return, hence the jump to the setjmp in
// writeRows.
void pngError(png_structp png, png_const_charp message) {
  Error("%s: %s\n", static_cast<const char*>(png_get_error_ptr(png)), message);
  png_longjmp(png, 1);
}
void pngWarning(png_structp, png_const_charp) {}

// Kept apart from writeRgbPng so that no object with a destructor lives
// across the setjmp.
bool writeRows(png_structp png, png_infop info, FILE* out, uint32_t width, uint32_t height,
               png_bytep* rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, out);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  return true;
}
}  // namespace

int writeRgbPng(FILE* out, uint32_t width, uint32_t height, const uint8_t* rgb,
                const char* program, const char* name) {
  std::vector<png_bytep> rows(height);
  for (uint32_t y = 0; y < height; ++y)
    rows[y] = const_cast<png_bytep>(rgb + size_t{y} * width * 3);  // libpng only reads them
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, const_cast<char*>(program),
                                            pngError, pngWarning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  bool ok = info != nullptr && writeRows(png, info, out, width, height, rows.data());
  png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
  // Buffered bytes may fail only when flushed, on a full disk for instance, so success is decided
  // after this.
  if (ok && (std::fflush(out) != 0 || std::ferror(out))) ok = false;
  if (!ok) {
    Error("%s: Error writing '%s'\n", program, name);
    return 1;
  }
  return 0;
}
