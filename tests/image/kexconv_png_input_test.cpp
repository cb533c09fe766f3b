// PNG input to kexconv from hostile files: chunk lengths and image sizes that
// the bytes do not back must not drive the reader's memory; interlaced
// images of any size convert without a whole-image buffer.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/runtime/test_support.h"

namespace {

std::string be32(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

// One chunk: length, type, data, CRC over type and data. A length that is
// given overrides the true one (the data stays as it is).
std::string chunk(const std::string& type, const std::string& data, long claimedLength = -1) {
  std::string body = type + data;
  uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size())));
  return be32(claimedLength < 0 ? uint32_t(data.size()) : uint32_t(claimedLength)) + body + be32(crc);
}

std::string pngHeader(uint32_t width, uint32_t height, int depth, int colour, int interlace) {
  std::string ihdr = be32(width) + be32(height) + char(depth) + char(colour) + '\0' + '\0' + char(interlace);
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr);
}

std::string deflated(const std::string& raw) {
  uLongf n = compressBound(uLong(raw.size()));
  std::string out(n, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size()), 9);
  out.resize(n);
  return out;
}

struct Usage {
  int exitCode = -1;
  long peakKb = 0;
  std::string err;
};

// Runs kexconv in a child and reports its exit code and peak resident memory.
// With straight set, the native side holds straight colour too, so that a
// round trip through it is exact.
Usage convert(const TempDir& dir, const std::string& in, const std::string& out, bool straight = false) {
  std::string errPath = dir.file("err.txt");
  pid_t pid = fork();
  if (pid == 0) {
    FILE* err = std::freopen(errPath.c_str(), "w", stderr);
    (void)err;
    unsetenv("ERROR");
    if (straight)
      execl(KEXCONV_PATH, KEXCONV_PATH, "-a", "straight", in.c_str(), out.c_str(), static_cast<char*>(nullptr));
    else
      execl(KEXCONV_PATH, KEXCONV_PATH, in.c_str(), out.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage use{};
  wait4(pid, &status, 0, &use);
  Usage u;
  u.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  u.peakKb = use.ru_maxrss;
  u.err = readFile(errPath);
  return u;
}

constexpr long kPeakLimitKb = 64 * 1024;

TEST(KexconvPngInput, HugeTextChunkPastTheFileIsRefusedNotAllocated) {
  // 48 bytes: a text chunk that claims 2 GB.
  TempDir dir;
  std::string png = pngHeader(1, 1, 8, 0, 0) + be32(0x7ffffffe) + "tEXt" + std::string("Title\0ab", 7);
  ASSERT_EQ(png.size(), 48u);
  writeFile(dir.file("text.png"), png);
  Usage u = convert(dir, dir.file("text.png"), dir.file("out.6tv"));
  EXPECT_EQ(u.exitCode, 12) << u.err;
  EXPECT_NE(u.err.find("kexconv: PNG"), std::string::npos) << u.err;
  EXPECT_EQ(u.err.find("memory"), std::string::npos) << "a damaged file, not a lack of memory: " << u.err;
  EXPECT_LT(u.peakKb, kPeakLimitKb);
  EXPECT_NE(access(dir.file("out.6tv").c_str(), F_OK), 0) << "no partial output";
}

TEST(KexconvPngInput, HugeInterlacedImageWithoutItsDataUsesLittleMemory) {
  // 32767 x 32767, interlaced, one bit of grey: the data of the first passes
  // compress to a few kilobytes, and then the file ends.
  TempDir dir;
  std::string png = pngHeader(32767, 32767, 1, 0, 1) + chunk("IDAT", deflated(std::string(8 << 20, '\0'))) +
                    chunk("IEND", "");
  ASSERT_LT(png.size(), 65536u);
  writeFile(dir.file("big.png"), png);
  Usage u = convert(dir, dir.file("big.png"), dir.file("out.6tv"));
  EXPECT_EQ(u.exitCode, 12) << u.err;
  EXPECT_LT(u.peakKb, kPeakLimitKb) << "the reader held " << u.peakKb << " KB";
  EXPECT_NE(access(dir.file("out.6tv").c_str(), F_OK), 0);
}

// Writes an interlaced RGBA PNG whose pixel (x, y) is (x, y, x ^ y, 255 - x).
void writeInterlaced(const std::string& path, uint32_t width, uint32_t height) {
  FILE* f = std::fopen(path.c_str(), "wb");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_compression_level(png, 1);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<uint8_t> pixels(size_t(width) * height * 4);
  std::vector<png_bytep> rows(height);
  for (uint32_t y = 0; y < height; ++y) {
    rows[y] = pixels.data() + size_t(y) * width * 4;
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t* p = rows[y] + 4 * x;
      p[0] = uint8_t(x);
      p[1] = uint8_t(y);
      p[2] = uint8_t(x ^ y);
      p[3] = uint8_t(255 - x);
    }
  }
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

TEST(KexconvPngInput, InterlacedImagesConvertInBandsOfRows) {
  // 2100 x 2100 RGBA is 17.6 MB of rows: two bands of the row budget.
  for (uint32_t size : {37u, 2100u}) {
    SCOPED_TRACE(size);
    TempDir dir;
    writeInterlaced(dir.file("in.png"), size, size);
    Usage there = convert(dir, dir.file("in.png"), dir.file("mid.6tv"), true);
    ASSERT_EQ(there.exitCode, 0) << there.err;
    EXPECT_LT(there.peakKb, kPeakLimitKb);
    Usage back = convert(dir, dir.file("mid.6tv"), dir.file("out.png"), true);
    ASSERT_EQ(back.exitCode, 0) << back.err;
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_file(&img, dir.file("out.png").c_str()), 0);
    img.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> got(PNG_IMAGE_SIZE(img));
    ASSERT_NE(png_image_finish_read(&img, nullptr, got.data(), 0, nullptr), 0);
    ASSERT_EQ(img.width, size);
    ASSERT_EQ(img.height, size);
    size_t wrong = 0;
    for (uint32_t y = 0; y < size; ++y)
      for (uint32_t x = 0; x < size; ++x) {
        const uint8_t* p = got.data() + (size_t(y) * size + x) * 4;
        wrong += p[0] != uint8_t(x) || p[1] != uint8_t(y) || p[2] != uint8_t(x ^ y) || p[3] != uint8_t(255 - x);
      }
    EXPECT_EQ(wrong, 0u);
  }
}

}  // namespace
