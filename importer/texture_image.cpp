/*
 * Turns a model's texture reference into 8-bit rgba texels and writes such texels out as a mip-map
 * table. loadTexture takes the texels from the model itself or from the first candidate path that
 * exists; encoded bytes go through decodeTextureBytes, which picks a decoder by their leading
 * bytes. The decoders check the picture's size before they size the output, and report a failure
 * as a message and a 1. Oversized results are shrunk with halveTexture, while writeTextureTable
 * builds its levels with halveCentred, so the two filters serve different steps.
 */
#include "importer/texture_image.h"

#include <jpeglib.h>
#include <fcntl.h>
#include <setjmp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>
#include <stb/stb_image.h>
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cerrno>

#include "image/image.h"
#include "image/kex_image.h"
#include "image/mip_table.h"
#include "image/png_read.h"
#include "runtime/error.h"
#include "runtime/object.h"

namespace {

// Textures beyond these are refused before any allocation (a damaged
// header, or a picture no texture needs): 8192 x 8192 texels at most.
constexpr uint32_t kMaxDecodeSide = 16384;
// Both limits apply: 16384 x 4096 is exactly this many texels and passes, 16384 x 8192 has allowed
// sides but is refused. At 4 bytes a texel a decoded picture stays within 256 MB.
constexpr uint64_t kMaxDecodeTexels = uint64_t{8192} * 8192;
// A texture file larger than this is no texture of that size.
constexpr uint64_t kMaxTextureFileBytes = uint64_t{256} << 20;

// Relies on the reader to hand over rows of 4 bytes a texel, whatever the file stores. The caller
// must disregard out after a 1, since its size and some rows may already be set.
int decodePng(const uint8_t* bytes, size_t size, const std::string& name, TextureImage* out) {
  PngReader png;
  png.warn = [&name](const char* message) { Error("loadTexture: '%s': %s\n", name.c_str(), message); };
  if (png.startMemory(bytes, size) != 0) {
    Error("loadTexture: '%s': %s\n", name.c_str(), png.message().c_str());
    return 1;
  }
  if (png.width() == 0 || png.height() == 0 || png.width() > kMaxDecodeSide || png.height() > kMaxDecodeSide ||
      uint64_t{png.width()} * png.height() > kMaxDecodeTexels) {
    Error("loadTexture: '%s' is %u x %u texels\n", name.c_str(), png.width(), png.height());
    return 1;
  }
  out->width = static_cast<int>(png.width());
  out->height = static_cast<int>(png.height());
  out->rgba.assign(size_t(png.width()) * png.height() * 4, 0);
  const size_t rowBytes = size_t(png.width()) * 4;
  // An interlaced file comes in several passes over the same rows, so each pass is given the rows
  // the earlier ones left in out->rgba; a scratch row would lose them.
  for (int pass = 0; pass < png.passes(); ++pass)
    for (size_t y = 0; y < png.height(); ++y)
      if (png.readRow(out->rgba.data() + y * rowBytes) != 0) {
        Error("loadTexture: '%s': %s\n", name.c_str(), png.message().c_str());
        return 1;
      }
  if (png.finish() != 0) {
    Error("loadTexture: '%s': %s\n", name.c_str(), png.message().c_str());
    return 1;
  }
  return 0;
}

// mgr must stay the first member: the library knows only the address of mgr, and jpegFail casts it
// back to the whole struct to reach jump.
struct JpegError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
};
// The library requires that error_exit does not return, so this jumps back to the setjmp in
// decodeJpeg, which must still be running.
[[noreturn]] void jpegFail(j_common_ptr info) { longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }
// The library's warnings go the way of every other message.
void jpegMessage(j_common_ptr info) {
  // Only prints: a warning does not stop the decoding or change what decodeJpeg returns.
  char text[JMSG_LENGTH_MAX];
  info->err->format_message(info, text);
  Error("loadTexture: %s\n", text);
}

int decodeJpeg(const uint8_t* bytes, size_t size, const std::string& name, TextureImage* out) {
  jpeg_decompress_struct info{};
  JpegError err{};
  // The handlers are in place before jpeg_create_decompress, because that call can already fail
  // through them.
  info.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpegFail;
  err.mgr.output_message = jpegMessage;
  // Each fatal library error below lands here with a nonzero value. The message is formatted
  // first, as it is built from the state in info and err; destroying info is also allowed when
  // creation failed early, since info began zeroed.
  if (setjmp(err.jump) != 0) {
    char text[JMSG_LENGTH_MAX];
    err.mgr.format_message(reinterpret_cast<j_common_ptr>(&info), text);
    Error("loadTexture: '%s': %s\n", name.c_str(), text);
    jpeg_destroy_decompress(&info);
    return 1;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes, static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  if (info.image_width == 0 || info.image_height == 0 || info.image_width > kMaxDecodeSide ||
      info.image_height > kMaxDecodeSide || uint64_t{info.image_width} * info.image_height > kMaxDecodeTexels) {
    Error("loadTexture: '%s' is %u x %u texels\n", name.c_str(), info.image_width, info.image_height);
    jpeg_destroy_decompress(&info);
    return 1;
  }
  // Has to stand between the two calls: jpeg_read_header sets a default colour space, and
  // jpeg_start_decompress fixes the conversion. Greyscale is widened to three channels; a
  // conversion the library lacks ends in jpegFail.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  const size_t w = info.output_width, h = info.output_height;
  out->width = static_cast<int>(w);
  out->height = static_cast<int>(h);
  // The 255 is the alpha of each texel: the loop below overwrites only the three colour bytes.
  out->rgba.assign(w * h * 4, 255);
  std::vector<uint8_t> row(w * 3);
  while (info.output_scanline < info.output_height) {
    // Taken before the read, because jpeg_read_scanlines advances output_scanline.
    const size_t y = info.output_scanline;
    JSAMPROW rows[1] = {row.data()};
    jpeg_read_scanlines(&info, rows, 1);
    for (size_t x = 0; x < w; ++x) std::memcpy(&out->rgba[(y * w + x) * 4], &row[x * 3], 3);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return 0;
}

// TGA, BMP, PSD, GIF (its first frame), HDR (tone-mapped to 8 bits), PIC
// and PNM, through stb_image; the size is checked before any texel is
// decoded.
int decodeOther(const uint8_t* bytes, size_t size, const std::string& name, TextureImage* out) {
  // stb_image takes the length as an int, so a larger size could not be passed on whole.
  if (size > size_t{INT32_MAX}) {
    Error("loadTexture: '%s' is too large\n", name.c_str());
    return 1;
  }
  const int n = static_cast<int>(size);
  int w = 0, h = 0, channels = 0;
  if (!stbi_info_from_memory(bytes, n, &w, &h, &channels)) {
    Error("loadTexture: '%s' is no image format known here (PNG, JPEG, TGA, BMP, PSD, GIF, HDR, PIC, PNM)\n",
          name.c_str());
    return 1;
  }
  if (w <= 0 || h <= 0 || uint32_t(w) > kMaxDecodeSide || uint32_t(h) > kMaxDecodeSide ||
      uint64_t(w) * uint64_t(h) > kMaxDecodeTexels) {
    Error("loadTexture: '%s' is %d x %d texels\n", name.c_str(), w, h);
    return 1;
  }
  // The 4 asks for rgba whatever the file holds; channels receives the file's own count and is not
  // used.
  stbi_uc* texels = stbi_load_from_memory(bytes, n, &w, &h, &channels, 4);
  if (texels == nullptr) {
    Error("loadTexture: '%s': %s\n", name.c_str(), stbi_failure_reason());
    return 1;
  }
  out->width = w;
  out->height = h;
  out->rgba.assign(texels, texels + size_t(w) * size_t(h) * 4);
  stbi_image_free(texels);
  return 0;
}

// What reading a texture file came to.
enum class ReadResult { read, missing, refused };

// The whole of a regular file of at most kMaxTextureFileBytes; anything
// else (a directory, a device, a FIFO, which would block) is refused with
// a message, before a byte is read.
ReadResult readTextureFile(const std::string& path, std::vector<uint8_t>* bytes) {
  // O_NONBLOCK lets the open of a FIFO return at once instead of waiting for a writer, and
  // O_NOCTTY keeps a terminal from becoming the controlling one. The type and size are then asked
  // of the open descriptor, so they belong to the very file that is read.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    // Only these two errors let loadTexture go on to the next candidate; a file that exists but
    // cannot be opened ends the search.
    if (errno == ENOENT || errno == ENOTDIR) return ReadResult::missing;
    Error("loadTexture: cannot open '%s': %s\n", path.c_str(), std::strerror(errno));
    return ReadResult::refused;
  }
  struct stat st;
  ReadResult result = ReadResult::read;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    Error("loadTexture: '%s' is not a regular file\n", path.c_str());
    result = ReadResult::refused;
  } else if (static_cast<uint64_t>(st.st_size) > kMaxTextureFileBytes) {
    Error("loadTexture: '%s' is %llu bytes, more than a texture file may be (%llu)\n", path.c_str(),
          static_cast<unsigned long long>(st.st_size), static_cast<unsigned long long>(kMaxTextureFileBytes));
    result = ReadResult::refused;
  } else {
    bytes->resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < bytes->size()) {
      const ssize_t n = read(fd, bytes->data() + got, bytes->size() - got);
      // A signal before any byte arrived is no failure, so the read is repeated. A 0 means the
      // file became shorter after fstat, which the check after the loop reports.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    if (got < bytes->size()) {
      Error("loadTexture: cannot read '%s'\n", path.c_str());
      result = ReadResult::refused;
    }
  }
  close(fd);
  return result;
}

// The entry of dir whose name is name but for the letter case, or empty.
std::string entryIgnoringCase(const std::string& dir, const std::string& name) {
  // A directory that cannot be opened counts as one without the entry. Where several names differ
  // only in case, the first in directory order wins.
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return {};
  std::string found;
  while (const dirent* e = readdir(d))
    if (strcasecmp(e->d_name, name.c_str()) == 0) {
      found = e->d_name;
      break;
    }
  closedir(d);
  return found;
}

// dir/rel, each part of rel as written or else matched in another letter
// case; empty when some part is found in neither.
std::string findIgnoringCase(const std::string& dir, const std::string& rel) {
  std::string at = dir;
  size_t from = 0;
  while (from <= rel.size()) {
    // The last part has no slash after it; the minimum turns npos into the end of rel, and from
    // then becomes rel.size() + 1, which ends the loop.
    const size_t slash = std::min(rel.find('/', from), rel.size());
    const std::string part = rel.substr(from, slash - from);
    from = slash + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      at += "/..";
      continue;
    }
    // The directory is scanned even for a part spelt exactly, so a twin in another case may be
    // picked; textureCandidates lists the exact path ahead of this one for that reason to be
    // harmless.
    std::string name = entryIgnoringCase(at, part);
    if (name.empty()) return {};
    at += "/" + name;
  }
  return at;
}

// Where a texture named path may lie: as written (next to the model unless
// absolute), its last parts (1 to 4) next to the model and in the two
// directories above it (a path of another machine, such as e:/models/x.png),
// each matched in any letter case when the exact name is missing.
std::vector<std::string> textureCandidates(const std::string& path, const std::string& modelDir) {
  // The order is the order of trial, and loadTexture stops at the first file that exists. The path
  // as written therefore beats each guess that follows.
  std::vector<std::string> out{path[0] == '/' ? path : modelDir + "/" + path};
  if (path[0] != '/') out.push_back(findIgnoringCase(modelDir, path));
  std::vector<std::string> parts;
  for (size_t from = 0; from < path.size();) {
    const size_t slash = std::min(path.find('/', from), path.size());
    if (slash > from) parts.push_back(path.substr(from, slash - from));
    from = slash + 1;
  }
  // The nearest directory comes first, and in it the shortest tail. For e:/models/x.png that is
  // x.png, models/x.png and e:/models/x.png next to the model, then the same three one directory
  // up, then two up.
  for (const char* up : {"", "/..", "/../.."})
    for (size_t k = 1; k <= std::min<size_t>(4, parts.size()); ++k) {
      std::string rel;
      for (size_t i = parts.size() - k; i < parts.size(); ++i) rel += (rel.empty() ? "" : "/") + parts[i];
      // A tail containing ".." would leave the directory being tried. The test is on the text, so
      // a file name with two dots in a row is passed over here too; the path as written is still
      // tried.
      if (rel.find("..") != std::string::npos) continue;
      out.push_back(modelDir + up + "/" + rel);
      out.push_back(findIgnoringCase(modelDir + up, rel));
    }
  // A file name cut short by an importer (by a letter or two), if only one fits.
  const size_t cut = path.find_last_of('/');
  const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
  // A name such as wood.pn fits wood.png, being one letter short. Names under three letters are
  // left out, as they would fit too much.
  if (DIR* d = name.size() >= 3 ? opendir(modelDir.c_str()) : nullptr) {
    std::string only;
    int fits = 0;
    while (const dirent* e = readdir(d)) {
      const size_t n = std::strlen(e->d_name);
      if (n > name.size() && n <= name.size() + 2 && strncasecmp(e->d_name, name.c_str(), name.size()) == 0)
        only = e->d_name, ++fits;
    }
    closedir(d);
    // With two or more fits nothing tells which was meant, so none is offered.
    if (fits == 1) out.push_back(modelDir + "/" + only);
  }
  // findIgnoringCase returns an empty string for no match; those are dropped here.
  out.erase(std::remove(out.begin(), out.end(), std::string()), out.end());
  return out;
}


}  // namespace

// The content decides, not the file's extension: a JPEG named x.png still loads. What has neither
// signature goes to decodeOther, which also gives the message for unknown or empty data.
int decodeTextureBytes(const uint8_t* bytes, size_t size, const std::string& name, TextureImage* out) {
  static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  int failed = 1;
  if (size >= 8 && std::memcmp(bytes, kPng, 8) == 0) {
    failed = decodePng(bytes, size, name, out);
  } else if (size >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff) {
    failed = decodeJpeg(bytes, size, name, out);
  } else {
    failed = decodeOther(bytes, size, name, out);
  }
  // Both sides are halved together until the larger one fits, which keeps the proportions: 4096 x
  // 512 becomes 2048 x 256, then 1024 x 128.
  if (failed) return 1;
  while (out->width > kMaxTextureSide || out->height > kMaxTextureSide) *out = halveTexture(*out);
  return 0;
}

int loadTexture(const ModelTexture& texture, const std::string& modelDir, TextureImage* out) {
  // Embedded data counts as raw rgba only when its length matches the stated size exactly, such as
  // 64 bytes for 4 x 4. Otherwise it is taken below as the bytes of an encoded image file.
  if (texture.rawWidth > 0 && texture.rawHeight > 0 &&
      texture.embedded.size() == size_t(texture.rawWidth) * size_t(texture.rawHeight) * 4) {
    out->width = texture.rawWidth;
    out->height = texture.rawHeight;
    out->rgba = texture.embedded;
    while (out->width > kMaxTextureSide || out->height > kMaxTextureSide) *out = halveTexture(*out);
    return 0;
  }
  if (!texture.embedded.empty())
    return decodeTextureBytes(texture.embedded.data(), texture.embedded.size(), texture.path, out);
  if (texture.path.empty() || texture.path[0] == '*') {
    Error("loadTexture: the embedded texture is missing from the file\n");
    return 1;
  }
  std::string path = texture.path;
  std::replace(path.begin(), path.end(), '\\', '/');
  if (path.rfind("file://", 0) == 0) path.erase(0, 7);
  if (path.rfind("//", 0) == 0) path.erase(0, 2);  // Blender's "next to the file"
  std::vector<uint8_t> bytes;
  // X3D's list of alternative URLs comes as "a""b": each is tried.
  std::vector<std::string> names;
  // A path without the mark gives one name. For a.png""b.png the first end is 5 and the next name
  // starts at 7; empty pieces are skipped.
  for (size_t from = 0; from <= path.size();) {
    size_t end = path.find("\"\"", from);
    if (end == std::string::npos) end = path.size();
    if (end > from) names.push_back(path.substr(from, end - from));
    from = end + 2;
  }
  for (const std::string& name : names)
    for (const std::string& c : textureCandidates(name, modelDir)) {
      const ReadResult r = readTextureFile(c, &bytes);
      // The first file read settles the result: if it cannot be decoded, no further candidate or
      // alternative is tried. A refused file ends the search as well, its message already given.
      if (r == ReadResult::read) return decodeTextureBytes(bytes.data(), bytes.size(), c, out);
      if (r == ReadResult::refused) return 1;
    }
  Error("loadTexture: no such file next to the model\n");
  return 1;
}

// Averages each channel by itself, alpha included. A side of 1 stays 1, so a caller's loop must
// have its own end.
TextureImage halveTexture(const TextureImage& in) {
  TextureImage out;
  out.width = std::max(1, in.width / 2);
  out.height = std::max(1, in.height / 2);
  out.rgba.resize(size_t(out.width) * out.height * 4);
  // A side of 1 has no second texel to read, so the block is one texel wide there: a 4 x 1 image
  // averages pairs, with n = 2.
  const int fx = in.width > 1 ? 2 : 1, fy = in.height > 1 ? 2 : 1;
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x)
      for (int c = 0; c < 4; ++c) {
        int sum = 0;
        for (int dy = 0; dy < fy; ++dy)
          for (int dx = 0; dx < fx; ++dx)
            sum += in.rgba[(size_t(y * fy + dy) * in.width + size_t(x * fx + dx)) * 4 + size_t(c)];
        const int n = fx * fy;
        // Adding n / 2 rounds to the nearest value, halves upward: 10, 10, 11, 11 sum to 42, and
        // (42 + 2) / 4 is 11.
        out.rgba[(size_t(y) * out.width + size_t(x)) * 4 + size_t(c)] = static_cast<uint8_t>((sum + n / 2) / n);
      }
  return out;
}

TextureImage halveCentred(const TextureImage& in) {
  TextureImage out;
  out.width = std::max(1, in.width / 2);
  out.height = std::max(1, in.height / 2);
  out.rgba.resize(size_t(out.width) * out.height * 4);
  // Texel x of the next level weighs texels 2x - 1, 2x, 2x + 1 by 1, 2, 1,
  // the texture repeating beyond its edges. The table keeps its rows
  // bottom first, where the rule holds: counted from the top, row y is
  // centred on row 2y + 1 (2y + 2 below an odd height).
  const int spanX = in.width > 1 ? 1 : 0, spanY = in.height > 1 ? 1 : 0;
  // At height 8 the shift is 1, and row 0 is centred on row 1; at height 5 it is 2, and rows 0 and
  // 1 are centred on rows 2 and 4. The last row of the result thus always sits on the last row of
  // the input, the bottom one.
  const int rowShift = spanY ? in.height - 2 * out.height + 1 : 0;
  // The sum of all the weights: 16 when both sides exceed 1 (4 at the centre, 2 beside it, 1 at
  // the corners), 4 when only one does, 1 for a single texel.
  const int total = (spanX ? 4 : 1) * (spanY ? 4 : 1);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x)
      for (int c = 0; c < 4; ++c) {
        int sum = 0;
        for (int dy = -spanY; dy <= spanY; ++dy)
          for (int dx = -spanX; dx <= spanX; ++dx) {
            // Adding the width before the remainder keeps it from going negative: at width 8, x =
            // 0 and dx = -1 give 7, the far edge.
            const int sx = (x * (spanX + 1) + dx + in.width) % in.width;
            const int sy = (y * (spanY + 1) + rowShift + dy + in.height) % in.height;
            const int weight = (dx == 0 && spanX ? 2 : 1) * (dy == 0 && spanY ? 2 : 1);
            sum += weight * in.rgba[(size_t(sy) * in.width + size_t(sx)) * 4 + size_t(c)];
          }
        out.rgba[(size_t(y) * out.width + size_t(x)) * 4 + size_t(c)] = static_cast<uint8_t>((sum + total / 2) / total);
      }
  return out;
}

// The levels must be written from the largest down, each announced with its own size before its
// texels. The Ref releases the image on each way out, also after a failure.
int writeTextureTable(const char* path, const TextureImage& image) {
  Ref<Image> table(newImage(IMAGE_KIND_KEX));
  if (!table) return 1;
  table->xres = image.width;
  table->yres = image.height;
  if (table->mth->creatImage(table.get(), path, 0, IMG_MIPMAP) != 0) return 1;
  TextureImage level = image;
  for (int l = 0; l < kMipMaxLevels; ++l) {
    table->xres = level.width;
    table->yres = level.height;
    if (table->mth->prepWriteImage(table.get(), l) != 0 ||
        table->mth->rgba82fstrm(table.get(), level.width * level.height, level.rgba.data()) != 0) {
      Error("writeTextureTable: cannot write '%s'\n", path);
      return 1;
    }
    // Tested before halving, because a 1 x 1 level would halve to itself again.
    if (level.width == 1 && level.height == 1) break;
    // Each level is made from the one just written, not from level 0, so the filtering and its
    // rounding add up down the chain.
    level = halveCentred(level);
  }
  // By now table->xres and yres hold the last level's size, so the scale comes from the image
  // passed in. Its larger side must fit in 16 signed bits, which kMaxTextureSide ensures for
  // textures from loadTexture.
  setMipScale(table->mipTable, static_cast<int16_t>(std::max(image.width, image.height)));
  if (KEXfinishImage(table.get()) != 0) {
    Error("writeTextureTable: cannot finish '%s'\n", path);
    return 1;
  }
  return 0;
}
