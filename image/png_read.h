#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

struct png_struct_def;
struct png_info_def;

// Reads a PNG file or PNG bytes in memory as rows of 8-bit straight r, g,
// b, a, whatever its colour type and depth, within bounds on what a file
// can make it allocate: no chunk above kPngChunkBytes is read into memory
// (larger ancillary ones are skipped with a warning), at most
// kPngChunkCount ancillary chunks are kept, and a chunk above that size
// that claims to run past the end of the bytes is refused before libpng
// sees it (libpng reads an ancillary chunk into a buffer of the length it
// claims, whatever its own limits say).
inline constexpr uint32_t kPngChunkBytes = 8u << 20;
inline constexpr uint32_t kPngChunkCount = 1000;

class PngReader {
 public:
  PngReader() = default;
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;
  ~PngReader();

  // Warnings go here (the reader goes on); none are sent when unset.
  std::function<void(const char* message)> warn;

  // Reads the header from the start of an open file, which stays the
  // caller's; calling it again starts over. 0, or 1 with message() set.
  int startFile(FILE* file);
  // The same over bytes that outlive the reader.
  int startMemory(const uint8_t* bytes, size_t size);

  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  // Interlace passes: each row is read once per pass, into the same row.
  int passes() const { return passes_; }
  // The value of a text chunk before the pixels, or nullptr.
  const char* text(const char* key) const;
  // The image's offset in pixels, when the file gives one.
  bool pixelOffset(int32_t* x, int32_t* y) const;

  // The next row (width() * 4 bytes): 0, or 1 with message() set.
  int readRow(uint8_t* row);
  // Reads what follows the pixels up to the end: 0, or 1.
  int finish();

  const std::string& message() const { return message_; }

 private:
  int start();
  int checkChunks(const uint8_t* bytes, uint64_t size);
  void release();
  static void onError(png_struct_def* png, const char* message);
  static void onWarning(png_struct_def* png, const char* message);
  static void readMemory(png_struct_def* png, uint8_t* into, size_t length);

  png_struct_def* png_ = nullptr;
  png_info_def* info_ = nullptr;
  FILE* file_ = nullptr;
  const uint8_t* bytes_ = nullptr;
  size_t size_ = 0, at_ = 0;
  uint32_t width_ = 0, height_ = 0;
  int passes_ = 1;
  std::string message_;
};
