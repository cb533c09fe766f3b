#pragma once
#include <cctype>
#include <cstring>

// What a file name's suffix says the file holds, so that no program writes
// one kind of file under a name that promises another. Suffixes compare
// without regard to case.
enum class NamedKind {
  none,     // no picture suffix: any file, a native image included
  native,   // ".6tv", the suffix of the native images this system writes
  png,      // ".png"
  pix,      // ".pix", a raw PIX file
  foreign,  // a picture format none of the programs writes (".jpg", ".gif", ...)
};

struct NamedFormat {
  NamedKind kind;
  const char* format;  // the format's name for messages ("PNG", "JPEG", ...), or ""
};

inline bool nameEndsWith(const char* name, const char* suffix) {
  const size_t n = std::strlen(name), k = std::strlen(suffix);
  if (n < k) return false;
  for (size_t i = 0; i < k; ++i)
    if (std::tolower(static_cast<unsigned char>(name[n - k + i])) != suffix[i]) return false;
  return true;
}

inline NamedFormat formatNamedBy(const char* name) {
  struct Suffix {
    const char* suffix;
    NamedKind kind;
    const char* format;
  };
  static constexpr Suffix kSuffixes[] = {
      {".6tv", NamedKind::native, "native image"}, {".png", NamedKind::png, "PNG"},
      {".pix", NamedKind::pix, "PIX"},             {".jpg", NamedKind::foreign, "JPEG"},
      {".jpeg", NamedKind::foreign, "JPEG"},       {".gif", NamedKind::foreign, "GIF"},
      {".bmp", NamedKind::foreign, "BMP"},         {".tif", NamedKind::foreign, "TIFF"},
      {".tiff", NamedKind::foreign, "TIFF"},       {".webp", NamedKind::foreign, "WebP"},
      {".tga", NamedKind::foreign, "TGA"},         {".ppm", NamedKind::foreign, "PPM"},
      {".pnm", NamedKind::foreign, "PNM"},         {".exr", NamedKind::foreign, "OpenEXR"},
      {".avif", NamedKind::foreign, "AVIF"},
  };
  for (const Suffix& s : kSuffixes)
    if (nameEndsWith(name, s.suffix)) return {s.kind, s.format};
  return {NamedKind::none, ""};
}

// "-" names standard input or output.
inline bool isStdStreamName(const char* name) { return std::strcmp(name, "-") == 0; }
