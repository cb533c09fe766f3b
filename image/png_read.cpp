/*
 * Drives libpng to turn a PNG into 8-bit RGBA rows. Either start call drops the previous session,
 * walks the chunk lengths and then hands over to start(), which sets limits, reads the header and
 * fixes the conversion. Rows follow through readRow, and finish reads the rest. Errors inside
 * libpng reach onError, which stores the message and jumps back to the setjmp of the member
 * function that made the call.
 */
#include "image/png_read.h"

#include <png.h>
#include <sys/stat.h>

#include <cstring>

namespace {
// Bytes 00 00 01 00 give 256. Each byte is widened to unsigned first, since shifting a promoted
// int by 24 could reach its sign bit.
uint32_t bigEndian32(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }

// Whether the chunk whose head (length, type) is at offset at claims more
// than the bytes hold, beyond what libpng would read in anyway.
bool claimsTooMuch(const uint8_t* head, uint64_t at, uint64_t size, std::string* message) {
  // A chunk takes 12 bytes besides its data: length, type and checksum, four each. In a 1000-byte
  // file, a chunk at 33 claiming 9000000 bytes would end at 9000045 and is refused; one claiming
  // 5000 is left to libpng.
  const uint32_t length = bigEndian32(head);
  if (length <= kPngChunkBytes || at + 12 + length <= size) return false;
  // The type is four bytes with no terminator, so strnlen bounds it and also stops at a zero byte.
  const char* type = reinterpret_cast<const char*>(head + 4);
  *message = "the " + std::string(type, strnlen(type, 4)) + " chunk at offset " + std::to_string(at) + " claims " +
             std::to_string(length) + " bytes, past the end of the file";
  return true;
}
}  // namespace

PngReader::~PngReader() { release(); }

// The pointers are nulled so that a second call does nothing, and so that text, pixelOffset,
// readRow and finish can tell there is no session.
void PngReader::release() {
  if (png_ != nullptr) png_destroy_read_struct(&png_, info_ != nullptr ? &info_ : nullptr, nullptr);
  png_ = nullptr;
  info_ = nullptr;
}

// libpng requires that an error handler not return. The text is copied first, because the jump
// abandons the stack frames it may live in.
void PngReader::onError(png_struct_def* png, const char* message) {
  auto* self = static_cast<PngReader*>(png_get_error_ptr(png));
  self->message_ = message;
  png_longjmp(png, 1);
}

void PngReader::onWarning(png_struct_def* png, const char* message) {
  auto* self = static_cast<PngReader*>(png_get_error_ptr(png));
  if (self->warn) self->warn(message);
}

void PngReader::readMemory(png_struct_def* png, uint8_t* into, size_t length) {
  auto* self = static_cast<PngReader*>(png_get_io_ptr(png));
  // at_ never passes size_, so the subtraction cannot wrap, whereas adding length to at_ might.
  if (length > self->size_ - self->at_) png_error(png, "Read Error: the data ends early");
  std::memcpy(into, self->bytes_ + self->at_, length);
  self->at_ += length;
}

// Walks the chunks' lengths; refuses one above kPngChunkBytes that claims
// more bytes than follow it. Shorter cuts are libpng's to report.
int PngReader::checkChunks(const uint8_t* bytes, uint64_t size) {
  uint64_t at = 8;  // after the signature
  while (at + 8 <= size) {
    const uint8_t* head = bytes + at;
    if (claimsTooMuch(head, at, size, &message_)) return 1;
    if (std::memcmp(head + 4, "IEND", 4) == 0) break;
    // A 13-byte IHDR at offset 8 leads to 8 + 12 + 13 = 33, where the next chunk begins.
    at += 12 + uint64_t{bigEndian32(head)};
  }
  return 0;
}

int PngReader::startFile(FILE* file) {
  release();
  file_ = file;
  bytes_ = nullptr;
  message_.clear();
  // The chunk walk of a regular file; a pipe is not checked.
  struct stat st;
  if (fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode)) {
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    uint64_t at = 8;
    uint8_t head[8];
    while (at + 8 <= size && std::fseek(file, static_cast<long>(at), SEEK_SET) == 0 &&
           std::fread(head, 1, 8, file) == 8) {
      if (claimsTooMuch(head, at, size, &message_)) return 1;
      if (std::memcmp(head + 4, "IEND", 4) == 0) break;
      at += 12 + uint64_t{bigEndian32(head)};
    }
  }
  // The walk has moved the stream, and libpng must begin at the signature. A stream that cannot
  // seek, such as a pipe, fails here.
  if (std::fseek(file, 0, SEEK_SET) != 0) {
    message_ = "cannot read it again from the start";
    return 1;
  }
  return start();
}

int PngReader::startMemory(const uint8_t* bytes, size_t size) {
  release();
  file_ = nullptr;
  bytes_ = bytes;
  size_ = size;
  at_ = 0;
  message_.clear();
  if (checkChunks(bytes, size) != 0) return 1;
  return start();
}

int PngReader::start() {
  png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, onError, onWarning);
  if (png_ == nullptr) {
    message_ = "out of memory";
    return 1;
  }
  info_ = png_create_info_struct(png_);
  if (info_ == nullptr) {
    message_ = "out of memory";
    return 1;
  }
  // Errors in the libpng calls below come back here as a nonzero value, with message_ already set
  // by onError.
  if (setjmp(png_jmpbuf(png_)) != 0) return 1;
  // The limits must be in place before png_read_info, which already reads the chunks ahead of the
  // pixels.
  png_set_chunk_malloc_max(png_, kPngChunkBytes);
  png_set_chunk_cache_max(png_, kPngChunkCount);
  if (file_ != nullptr) {
    png_init_io(png_, file_);
  } else {
    png_set_read_fn(png_, this, readMemory);
  }
  png_read_info(png_, info_);
  width_ = png_get_image_width(png_, info_);
  height_ = png_get_image_height(png_, info_);
  // Whatever the PNG's colour type and depth: 8-bit r, g, b, a.
  png_set_expand(png_);
  png_set_scale_16(png_);
  png_set_gray_to_rgb(png_);
  // Opaque alpha is added only where the image has none; alpha from the file or from expanded
  // transparency stays.
  png_set_add_alpha(png_, 0xff, PNG_FILLER_AFTER);
  passes_ = png_set_interlace_handling(png_);
  png_read_update_info(png_, info_);
  // Callers size their rows as width() * 4, so a 100-pixel row must come to exactly 400 bytes or
  // readRow would not match the buffer.
  if (png_get_rowbytes(png_, info_) != size_t{width_} * 4) {
    message_ = "it does not convert to 8-bit RGBA";
    return 1;
  }
  return 0;
}

// The first matching key wins. The string belongs to libpng's info struct, so it lasts until the
// next start call or the reader's destruction.
const char* PngReader::text(const char* key) const {
  if (png_ == nullptr) return nullptr;
  png_textp texts = nullptr;
  const int count = png_get_text(png_, info_, &texts, nullptr);
  for (int i = 0; i < count; ++i)
    if (std::strcmp(texts[i].key, key) == 0) return texts[i].text;
  return nullptr;
}

// An offset given in another unit than pixels counts as none, and x and y are then left untouched.
bool PngReader::pixelOffset(int32_t* x, int32_t* y) const {
  png_int_32 px = 0, py = 0;
  int unit = 0;
  if (png_ == nullptr || png_get_oFFs(png_, info_, &px, &py, &unit) == 0 || unit != PNG_OFFSET_PIXEL) return false;
  *x = px;
  *y = py;
  return true;
}

int PngReader::readRow(uint8_t* row) {
  if (png_ == nullptr) return 1;
  // The jump target is set again in each call, because the one from start() died when that
  // function returned.
  if (setjmp(png_jmpbuf(png_)) != 0) return 1;
  png_read_row(png_, row, nullptr);
  return 0;
}

int PngReader::finish() {
  if (png_ == nullptr) return 1;
  if (setjmp(png_jmpbuf(png_)) != 0) return 1;
  // With no info struct passed, text found after the pixels is not kept for text().
  png_read_end(png_, nullptr);
  return 0;
}
