#include "importer/simple_mesh.h"

#include <assimp/fast_atof.h>
#include <strings.h>

#include <cerrno>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>


namespace {

bool endsWith(const char* path, const char* ext) {
  const size_t n = std::strlen(path), m = std::strlen(ext);
  return n >= m && strcasecmp(path + n - m, ext) == 0;
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

uint64_t fileSize(std::FILE* f) {
  if (std::fseek(f, 0, SEEK_END) != 0) return 0;
  const long size = std::ftell(f);
  std::rewind(f);
  return size > 0 ? static_cast<uint64_t>(size) : 0;
}

// The file's bytes from where it stands, through a buffer of its own, in
// pieces of at most kMostPiece bytes.
class ByteReader {
 public:
  static constexpr size_t kMostPiece = 64;
  explicit ByteReader(std::FILE* f) : f_(f), buffer_(size_t{1} << 20) {}
  // n bytes, or null when the file ends first.
  const uint8_t* take(size_t n) {
    if (end_ - at_ < n) {
      std::memmove(buffer_.data(), buffer_.data() + at_, end_ - at_);
      end_ -= at_;
      at_ = 0;
      while (end_ < n) {
        const size_t got = std::fread(buffer_.data() + end_, 1, buffer_.size() - end_, f_);
        if (got == 0) return nullptr;
        end_ += got;
      }
    }
    const uint8_t* p = buffer_.data() + at_;
    at_ += n;
    return p;
  }

 private:
  std::FILE* f_;
  std::vector<uint8_t> buffer_;
  size_t at_ = 0, end_ = 0;
};

// ---- text ----

// The whole file as text, ending in a NUL.
bool readText(std::FILE* f, uint64_t size, std::string* text) {
  if (std::fseek(f, 0, SEEK_SET) != 0) return false;
  text->resize(static_cast<size_t>(size));
  return std::fread(text->data(), 1, text->size(), f) == text->size();
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isSpace(char c) { return isBlank(c) || c == '\n'; }

// The length of a number in the plain form both the import library's
// parser and any other read alike: [+-] digits [. digits] [e [+-] digits],
// or [+-] . digits [e ...], ending at a blank, a line end or the text's
// end; 0 for anything else (which the library may read its own way).
size_t numberLength(const char* p) {
  const char* q = p;
  if (*q == '+' || *q == '-') ++q;
  size_t whole = 0, part = 0;
  while (isDigit(q[whole])) ++whole;
  q += whole;
  if (*q == '.') {
    ++q;
    while (isDigit(q[part])) ++part;
    q += part;
    if (part == 0) return 0;
  }
  // More whole digits than the library's 64-bit count holds, or none at all.
  if (whole + part == 0 || whole > 18) return 0;
  if (*q == 'e' || *q == 'E') {
    ++q;
    if (*q == '+' || *q == '-') ++q;
    size_t exp = 0;
    while (isDigit(q[exp])) ++exp;
    if (exp == 0 || exp > 4) return 0;
    q += exp;
  }
  if (*q != '\0' && !isSpace(*q)) return 0;
  return static_cast<size_t>(q - p);
}

// What the library's parser would throw, which the checked form above
// never meets.
struct NotANumber {
  template <typename... Parts>
  explicit NotANumber(Parts&&...) {}
};

// A real number at p as the import library reads it (its own parser, which
// can round otherwise than strtod in the last place); p moves past it.
template <typename Real>
bool readReal(const char*& p, Real* out) {
  const size_t n = numberLength(p);
  if (n == 0) return false;
  const char* end = Assimp::fast_atoreal_move<Real, NotANumber>(p, *out);
  if (end != p + n) return false;
  p = end;
  return true;
}

// A count or an index: digits only, at most max.
bool readWhole(const char*& p, uint64_t max, uint64_t* out) {
  uint64_t v = 0;
  const char* q = p;
  while (isDigit(*q) && q - p < 18) v = v * 10 + uint64_t(*q++ - '0');
  if (q == p || (*q != '\0' && !isSpace(*q)) || v > max) return false;
  *out = v;
  p = q;
  return true;
}

void skipBlanks(const char*& p) {
  while (isBlank(*p)) ++p;
}

// Past the end of this line: true when only blanks were left on it.
bool endLine(const char*& p) {
  skipBlanks(p);
  if (*p == '\n') {
    ++p;
    return true;
  }
  return *p == '\0';
}

// The next word, skipping blanks and line ends.
bool word(const char*& p, const char* w) {
  while (isSpace(*p)) ++p;
  const size_t n = std::strlen(w);
  if (std::strncmp(p, w, n) != 0 || !(isSpace(p[n]) || p[n] == '\0')) return false;
  p += n;
  return true;
}

bool realWord(const char*& p, float* out) {
  while (isSpace(*p)) ++p;
  return readReal(p, out);
}

// Text of printable ASCII, blanks and line ends only (no carriage returns,
// which the library's readers take their own ways).
bool plainText(const std::string& text) {
  for (char c : text)
    if (!((c >= 0x20 && c < 0x7f) || c == '\n' || c == '\t')) return false;
  return true;
}

// ---- PLY ----

enum class PlyType : uint8_t { none, i8, u8, i16, u16, i32, u32, f32, f64 };

PlyType plyType(const std::string& t) {
  if (t == "char" || t == "int8") return PlyType::i8;
  if (t == "uchar" || t == "uint8") return PlyType::u8;
  if (t == "short" || t == "int16") return PlyType::i16;
  if (t == "ushort" || t == "uint16") return PlyType::u16;
  if (t == "int" || t == "int32") return PlyType::i32;
  if (t == "uint" || t == "uint32") return PlyType::u32;
  if (t == "float" || t == "float32") return PlyType::f32;
  if (t == "double" || t == "float64") return PlyType::f64;
  return PlyType::none;
}

size_t plyBytes(PlyType t) {
  switch (t) {
    case PlyType::i8:
    case PlyType::u8: return 1;
    case PlyType::i16:
    case PlyType::u16: return 2;
    case PlyType::i32:
    case PlyType::u32:
    case PlyType::f32: return 4;
    case PlyType::f64: return 8;
    default: return 0;
  }
}

// What a vertex property is for. Texture coordinates are left to the
// library, which reads them otherwise than they stand in the file.
enum class Role : uint8_t { x, y, z, nx, ny, nz, red, green, blue, alpha };
constexpr int kRoles = 10;

bool roleOf(const std::string& name, Role* role) {
  static const struct {
    const char* name;
    Role role;
  } kNames[] = {{"x", Role::x},          {"y", Role::y},          {"z", Role::z},
                {"nx", Role::nx},        {"ny", Role::ny},        {"nz", Role::nz},
                {"red", Role::red},
                {"green", Role::green},  {"blue", Role::blue},    {"alpha", Role::alpha}};
  for (const auto& n : kNames)
    if (name == n.name) {
      *role = n.role;
      return true;
    }
  return false;
}

struct PlyProperty {
  PlyType type;
  Role role;
};

struct PlyHeader {
  bool ascii = false;
  bool bigEndian = false;
  uint64_t vertices = 0, faces = 0;
  std::vector<PlyProperty> vertex;  // in file order
  PlyType countType = PlyType::none, indexType = PlyType::none;
  uint64_t bodyAt = 0;  // bytes of the header
};

bool digits(const std::string& s) {
  if (s.empty() || s.size() > 18) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// The header of a binary PLY file of the simple kind: its vertex element
// (positions, normals, colours) and then its face
// element (one list of vertex numbers), nothing else. False for anything
// else, whatever the reason: the import library reads such files.
bool readPlyHeader(std::FILE* f, PlyHeader* h) {
  constexpr size_t kMostHeader = 64 * 1024;
  std::string text;
  text.resize(kMostHeader);
  const size_t got = std::fread(text.data(), 1, text.size(), f);
  text.resize(got);
  if (text.compare(0, 4, "ply\n") != 0) return false;
  const size_t end = text.find("\nend_header\n");
  if (end == std::string::npos) return false;
  h->bodyAt = end + 12;
  if (text.find('\r') < end) return false;
  std::istringstream lines(text.substr(4, end - 4));
  std::string line;
  int element = 0;  // 1 vertex, 2 face
  bool format = false, seen[kRoles] = {};
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string word;
    if (!(words >> word)) return false;
    if (word == "comment") {
      // A texture named in a comment is the library's to find.
      if (line.find("TextureFile") != std::string::npos) return false;
      continue;
    }
    std::vector<std::string> rest;
    for (std::string w; words >> w;) rest.push_back(w);
    if (word == "format") {
      if (format || element != 0 || rest.size() != 2 || rest[1] != "1.0") return false;
      if (rest[0] == "ascii") {
        h->ascii = true;
      } else if (rest[0] == "binary_little_endian") {
        h->bigEndian = false;
      } else if (rest[0] == "binary_big_endian") {
        h->bigEndian = true;
      } else {
        return false;
      }
      format = true;
    } else if (word == "element") {
      if (!format || rest.size() != 2 || !digits(rest[1])) return false;
      const uint64_t count = std::stoull(rest[1]);
      if (element == 0 && rest[0] == "vertex") {
        element = 1, h->vertices = count;
      } else if (element == 1 && rest[0] == "face") {
        element = 2, h->faces = count;
      } else {
        return false;
      }
    } else if (word == "property") {
      if (element == 1) {
        Role role;
        if (rest.size() != 2 || !roleOf(rest[1], &role) || seen[int(role)]) return false;
        const PlyType type = plyType(rest[0]);
        const bool colour = role >= Role::red;
        // Colours as bytes or floats, everything else as floats.
        if (!(type == PlyType::f32 || type == PlyType::f64 || (colour && type == PlyType::u8))) return false;
        seen[int(role)] = true;
        h->vertex.push_back({type, role});
      } else if (element == 2) {
        if (h->countType != PlyType::none || rest.size() != 4 || rest[0] != "list" ||
            (rest[3] != "vertex_indices" && rest[3] != "vertex_index"))
          return false;
        h->countType = plyType(rest[1]);
        h->indexType = plyType(rest[2]);
        if (h->countType == PlyType::none || h->countType == PlyType::f32 || h->countType == PlyType::f64 ||
            (h->indexType != PlyType::i32 && h->indexType != PlyType::u32))
          return false;
      } else {
        return false;
      }
    } else {
      return false;
    }
  }
  // Positions whole; normals, texture coordinates and colours whole or not at all.
  auto all = [&seen](std::initializer_list<Role> roles) {
    for (Role r : roles)
      if (!seen[int(r)]) return false;
    return true;
  };
  auto none = [&seen](std::initializer_list<Role> roles) {
    for (Role r : roles)
      if (seen[int(r)]) return false;
    return true;
  };
  if (element != 2 || h->vertices == 0 || h->faces == 0 || h->countType == PlyType::none) return false;
  if (!all({Role::x, Role::y, Role::z})) return false;
  if (!all({Role::nx, Role::ny, Role::nz}) && !none({Role::nx, Role::ny, Role::nz})) return false;
  if (!all({Role::red, Role::green, Role::blue}) && !none({Role::red, Role::green, Role::blue, Role::alpha}))
    return false;
  return true;
}

uint64_t loadWord(const uint8_t* p, size_t n, bool bigEndian) {
  uint64_t v = 0;
  for (size_t i = 0; i < n; ++i) v |= uint64_t{p[bigEndian ? n - 1 - i : i]} << (8 * i);
  return v;
}

double plyValue(const uint8_t* p, PlyType t, bool bigEndian) {
  const uint64_t w = loadWord(p, plyBytes(t), bigEndian);
  switch (t) {
    case PlyType::i8: return static_cast<int8_t>(w);
    case PlyType::u8: return static_cast<double>(w);
    case PlyType::i16: return static_cast<int16_t>(w);
    case PlyType::u16: return static_cast<double>(w);
    case PlyType::i32: return static_cast<int32_t>(w);
    case PlyType::u32: return static_cast<double>(w);
    case PlyType::f32: {
      const uint32_t bits = static_cast<uint32_t>(w);
      float v;
      std::memcpy(&v, &bits, 4);
      return v;
    }
    case PlyType::f64: {
      double v;
      std::memcpy(&v, &w, 8);
      return v;
    }
    default: return 0;
  }
}

// The elements of an ASCII PLY file: a vertex a line with every property,
// a face a line "3 a b c", nothing else.
bool readPlyText(std::FILE* f, uint64_t size, const PlyHeader& h, size_t nv, size_t nf, std::vector<float>* position,
                 std::vector<float>* normal, std::vector<float>* colour, std::vector<uint32_t>* corners) {
  std::string text;
  if (!readText(f, size, &text) || !plainText(text)) return false;
  const char* p = text.c_str() + h.bodyAt;
  const bool alpha = std::any_of(h.vertex.begin(), h.vertex.end(), [](const PlyProperty& q) { return q.role == Role::alpha; });
  for (size_t i = 0; i < nv; ++i) {
    if (!colour->empty() && !alpha) (*colour)[i * 4 + 3] = 1.0f;
    for (const PlyProperty& prop : h.vertex) {
      skipBlanks(p);
      float value = 0;
      if (prop.type == PlyType::f64) {
        double d = 0;
        if (!readReal(p, &d)) return false;
        value = static_cast<float>(d);
      } else if (prop.type == PlyType::f32) {
        if (!readReal(p, &value)) return false;
      } else {
        uint64_t byte = 0;
        if (!readWhole(p, 255, &byte)) return false;
        value = static_cast<float>(byte) / 255.0f;
      }
      const int r = int(prop.role);
      if (r <= int(Role::z)) (*position)[i * 3 + size_t(r)] = value;
      else if (r <= int(Role::nz)) (*normal)[i * 3 + size_t(r - int(Role::nx))] = value;
      else (*colour)[i * 4 + size_t(r - int(Role::red))] = value;
    }
    if (!endLine(p)) return false;
  }
  for (size_t t = 0; t < nf; ++t) {
    uint64_t count = 0, index = 0;
    skipBlanks(p);
    if (!readWhole(p, 255, &count) || count != 3) return false;
    for (size_t k = 0; k < 3; ++k) {
      skipBlanks(p);
      if (!readWhole(p, nv - 1, &index)) return false;
      (*corners)[t * 3 + k] = static_cast<uint32_t>(index);
    }
    if (!endLine(p)) return false;
  }
  while (isSpace(*p)) ++p;
  return *p == '\0';
}

SimpleRead readPly(const char* path, std::FILE* f, const LoadOptions& options, Model* model) {
  const uint64_t size = fileSize(f);
  PlyHeader h;
  if (!readPlyHeader(f, &h)) return SimpleRead::notSimple;
  size_t vertexBytes = 0;
  bool normals = false, colours = false, alpha = false;
  for (const PlyProperty& p : h.vertex) {
    vertexBytes += plyBytes(p.type);
    normals |= p.role == Role::nx;
    colours |= p.role == Role::red;
    alpha |= p.role == Role::alpha;
  }
  const size_t countBytes = plyBytes(h.countType), indexBytes = plyBytes(h.indexType);
  const size_t faceBytes = countBytes + 3 * indexBytes;
  // Every element as the header says, in the bytes that follow it: a file
  // that claims more than it holds (or faces other than triangles, which
  // take other sizes) is the library's to judge.
  const uint64_t body = size > h.bodyAt ? size - h.bodyAt : 0;
  // As text, a value is a digit and a blank or line end at least, a face
  // "3 a b c" eight bytes.
  const uint64_t least = h.ascii ? 2 * h.vertex.size() : vertexBytes, leastFace = h.ascii ? 8 : faceBytes;
  if (vertexBytes > ByteReader::kMostPiece || h.vertices > UINT32_MAX || h.faces > UINT32_MAX / 3 ||
      h.vertices * least > body || h.faces * leastFace > body - h.vertices * least)
    return SimpleRead::notSimple;
  if (std::fseek(f, static_cast<long>(h.bodyAt), SEEK_SET) != 0) return SimpleRead::notSimple;
  const size_t nv = static_cast<size_t>(h.vertices), nf = static_cast<size_t>(h.faces);
  std::vector<float> position(nv * 3), normal(normals ? nv * 3 : 0), colour(colours ? nv * 4 : 0);
  std::vector<uint32_t> corners(nf * 3);
  if (h.ascii && !readPlyText(f, size, h, nv, nf, &position, &normal, &colour, &corners)) return SimpleRead::notSimple;
  ByteReader in(f);
  for (size_t i = 0; i < nv && !h.ascii; ++i) {
    const uint8_t* p = in.take(vertexBytes);
    if (p == nullptr) return SimpleRead::notSimple;
    if (colours && !alpha) colour[i * 4 + 3] = 1.0f;
    for (const PlyProperty& prop : h.vertex) {
      const double value = plyValue(p, prop.type, h.bigEndian);
      p += plyBytes(prop.type);
      const float asFloat = static_cast<float>(value);
      switch (prop.role) {
        case Role::x:
        case Role::y:
        case Role::z: position[i * 3 + size_t(int(prop.role) - int(Role::x))] = asFloat; break;
        case Role::nx:
        case Role::ny:
        case Role::nz: normal[i * 3 + size_t(int(prop.role) - int(Role::nx))] = asFloat; break;
        default:
          // Bytes count 0..255 of full strength.
          colour[i * 4 + size_t(int(prop.role) - int(Role::red))] =
              prop.type == PlyType::u8 ? asFloat / 255.0f : asFloat;
          break;
      }
    }
  }
  for (size_t t = 0; t < nf && !h.ascii; ++t) {
    const uint8_t* p = in.take(faceBytes);
    if (p == nullptr || plyValue(p, h.countType, h.bigEndian) != 3) return SimpleRead::notSimple;
    for (size_t k = 0; k < 3; ++k) {
      const uint64_t w = loadWord(p + countBytes + k * indexBytes, indexBytes, h.bigEndian);
      // A vertex number the file does not hold: the library says so.
      if (w >= nv) return SimpleRead::notSimple;
      corners[t * 3 + k] = static_cast<uint32_t>(w);
    }
  }
  VertexArrays mesh;
  mesh.vertices = position.data();
  mesh.numVertices = nv;
  mesh.normals = normals ? normal.data() : nullptr;
  mesh.colours = colours ? colour.data() : nullptr;
  // The library's material for a PLY file without one: white, lit from both
  // sides (the winding of PLY faces is not defined).
  ModelMaterial material{};
  for (uint8_t& c : material.colour) c = 255;
  material.twoSided = true;
  return loadVertexArrays(path, options, mesh, corners.data(), nf, material, model) == 0 ? SimpleRead::loaded
                                                                                      : SimpleRead::failed;
}

// ---- STL ----

// n facets of three corners each, with a normal per corner, as the model
// of an STL file, in the library's material for one: white.
SimpleRead loadStlFacets(const char* path, const LoadOptions& options, const std::vector<float>& position,
                         const std::vector<float>& normal, size_t n, Model* model) {
  VertexArrays mesh;
  mesh.vertices = position.data();
  mesh.numVertices = n * 3;
  mesh.normals = normal.data();
  ModelMaterial material{};
  for (uint8_t& c : material.colour) c = 255;
  return loadVertexArrays(path, options, mesh, nullptr, n, material, model) == 0 ? SimpleRead::loaded
                                                                               : SimpleRead::failed;
}

// An ASCII STL file of one solid: "solid name", then facets of exactly
// "facet normal x y z outer loop", three "vertex x y z", "endloop
// endfacet", then "endsolid" and its name; nothing else.
SimpleRead readStlText(const char* path, std::FILE* f, uint64_t size, const LoadOptions& options, Model* model) {
  std::string text;
  if (!readText(f, size, &text) || !plainText(text)) return SimpleRead::notSimple;
  const char* p = text.c_str();
  if (!word(p, "solid") || text.compare(0, 5, "solid") != 0) return SimpleRead::notSimple;
  while (*p != '\n' && *p != '\0') ++p;
  // Each facet takes some 100 bytes at the least.
  std::vector<float> position, normal;
  position.reserve(static_cast<size_t>(size / 100) * 9);
  normal.reserve(static_cast<size_t>(size / 100) * 9);
  while (word(p, "facet")) {
    float n[3], v[9];
    if (!word(p, "normal") || !realWord(p, &n[0]) || !realWord(p, &n[1]) || !realWord(p, &n[2]) || !word(p, "outer") ||
        !word(p, "loop"))
      return SimpleRead::notSimple;
    for (int k = 0; k < 3; ++k)
      if (!word(p, "vertex") || !realWord(p, &v[k * 3]) || !realWord(p, &v[k * 3 + 1]) || !realWord(p, &v[k * 3 + 2]))
        return SimpleRead::notSimple;
    if (!word(p, "endloop") || !word(p, "endfacet")) return SimpleRead::notSimple;
    position.insert(position.end(), v, v + 9);
    for (int k = 0; k < 3; ++k) normal.insert(normal.end(), n, n + 3);
  }
  if (!word(p, "endsolid")) return SimpleRead::notSimple;
  while (*p != '\n' && *p != '\0') ++p;
  while (isSpace(*p)) ++p;
  const size_t n = position.size() / 9;
  if (*p != '\0' || n == 0 || n > UINT32_MAX / 3) return SimpleRead::notSimple;
  std::string().swap(text);
  return loadStlFacets(path, options, position, normal, n, model);
}

SimpleRead readStl(const char* path, std::FILE* f, const LoadOptions& options, Model* model) {
  const uint64_t size = fileSize(f);
  uint8_t head[84];
  if (size < 84 || std::fread(head, 1, 84, f) != 84) {
    return size >= 5 ? readStlText(path, f, size, options, model) : SimpleRead::notSimple;
  }
  const uint64_t facets = loadWord(head + 80, 4, false);
  // A binary file is exactly as long as its count says; colours named in
  // its header are the library's to read.
  if (84 + facets * 50 != size) return readStlText(path, f, size, options, model);
  if (facets == 0 || facets > UINT32_MAX / 3) return SimpleRead::notSimple;
  const std::string title(reinterpret_cast<const char*>(head), 80);
  if (title.find("COLOR=") != std::string::npos || title.find("MATERIAL=") != std::string::npos)
    return SimpleRead::notSimple;
  const size_t n = static_cast<size_t>(facets);
  std::vector<float> position(n * 9), normal(n * 9);
  ByteReader in(f);
  for (size_t t = 0; t < n; ++t) {
    const uint8_t* p = in.take(50);
    if (p == nullptr) return SimpleRead::notSimple;
    float v[12];
    for (int k = 0; k < 12; ++k) {
      const uint32_t bits = static_cast<uint32_t>(loadWord(p + 4 * k, 4, false));
      std::memcpy(&v[k], &bits, 4);
    }
    // A colour in the attribute word: the library's to read.
    if (loadWord(p + 48, 2, false) & 0x8000) return SimpleRead::notSimple;
    // The facet's normal at each of its corners.
    for (int k = 0; k < 3; ++k)
      for (int c = 0; c < 3; ++c) {
        normal[t * 9 + size_t(k * 3 + c)] = v[c];
        position[t * 9 + size_t(k * 3 + c)] = v[3 + k * 3 + c];
      }
  }
  return loadStlFacets(path, options, position, normal, n, model);
}

// ---- OBJ ----

// A Wavefront OBJ file of positions and triangles only: lines "v x y z"
// and "f a b c" (vertex numbers from 1, no texture coordinates or normals),
// comments and blank lines; anything else (materials, groups, normals,
// polygons, negative numbers) goes to the library.
SimpleRead readObj(const char* path, std::FILE* f, const LoadOptions& options, Model* model) {
  const uint64_t size = fileSize(f);
  std::string text;
  if (size == 0 || !readText(f, size, &text) || !plainText(text)) return SimpleRead::notSimple;
  // A vertex line takes 8 bytes at the least, a face line 8.
  std::vector<float> position;
  std::vector<uint32_t> corners;
  position.reserve(static_cast<size_t>(size / 40) * 3);
  corners.reserve(static_cast<size_t>(size / 16) * 3);
  for (const char* p = text.c_str(); *p != '\0';) {
    skipBlanks(p);
    if (*p == '#') {
      while (*p != '\n' && *p != '\0') ++p;
    } else if (p[0] == 'v' && isBlank(p[1])) {
      ++p;
      for (int k = 0; k < 3; ++k) {
        float v = 0;
        skipBlanks(p);
        if (!readReal(p, &v)) return SimpleRead::notSimple;
        position.push_back(v);
      }
    } else if (p[0] == 'f' && isBlank(p[1])) {
      ++p;
      for (int k = 0; k < 3; ++k) {
        uint64_t index = 0;
        skipBlanks(p);
        if (!readWhole(p, UINT32_MAX, &index) || index == 0) return SimpleRead::notSimple;
        corners.push_back(static_cast<uint32_t>(index - 1));
      }
    }
    if (!endLine(p)) return SimpleRead::notSimple;
  }
  const size_t nv = position.size() / 3, nf = corners.size() / 3;
  if (nf == 0 || nf > UINT32_MAX / 3) return SimpleRead::notSimple;
  for (uint32_t c : corners)
    if (c >= nv) return SimpleRead::notSimple;  // the library says so
  std::string().swap(text);
  VertexArrays mesh;
  mesh.vertices = position.data();
  mesh.numVertices = nv;
  // The library's material for an OBJ file without one: grey, 0.6 of full.
  ModelMaterial material{};
  for (int c = 0; c < 3; ++c) material.colour[c] = 153;
  material.colour[3] = 255;
  return loadVertexArrays(path, options, mesh, corners.data(), nf, material, model) == 0 ? SimpleRead::loaded
                                                                                        : SimpleRead::failed;
}

}  // namespace

SimpleRead readSimpleMesh(const char* path, const LoadOptions& options, Model* model) {
  const bool ply = endsWith(path, ".ply"), stl = endsWith(path, ".stl"), obj = endsWith(path, ".obj");
  if (!ply && !stl && !obj) return SimpleRead::notSimple;
  const File f(std::fopen(path, "rb"));
  if (f == nullptr) return SimpleRead::notSimple;  // the library says why
  return ply ? readPly(path, f.get(), options, model)
         : stl ? readStl(path, f.get(), options, model)
               : readObj(path, f.get(), options, model);
}
