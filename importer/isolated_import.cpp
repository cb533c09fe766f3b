#include "importer/isolated_import.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <sstream>

#include "importer/simple_mesh.h"
#include "runtime/error.h"
#include "runtime/exit.h"

// Under a sanitizer: whatever the sanitizer's user wanted done when it
// reports (a fuzzer saves its input) is not the child's to do.
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace {

// What the child says first: the model follows only after kLoaded.
enum AnswerKind : uint8_t { kLoaded = 1, kRefused = 2, kOutOfMemory = 3 };
constexpr uint32_t kAnswerMagic = 0x444d5654;  // "TVMD"

// ---- the model as bytes ----

// Writes into room made beforehand, to the byte.
class Writer {
 public:
  Writer(std::vector<uint8_t>* out, size_t bytes) {
    const size_t at = out->size();
    out->resize(at + bytes);
    p_ = out->data() + at;
  }
  void u8(uint8_t v) { *p_++ = v; }
  void u32(uint32_t v) {
    p_[0] = static_cast<uint8_t>(v);
    p_[1] = static_cast<uint8_t>(v >> 8);
    p_[2] = static_cast<uint8_t>(v >> 16);
    p_[3] = static_cast<uint8_t>(v >> 24);
    p_ += 4;
  }
  void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
  void f32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    u32(bits);
  }
  void vec(const Vec3& v) {
    f32(v.x);
    f32(v.y);
    f32(v.z);
  }
  void bytes(const uint8_t* p, size_t n) {
    if (n > 0) std::memcpy(p_, p, n);
    p_ += n;
  }
  void text(const std::string& s) {
    u32(static_cast<uint32_t>(s.size()));
    bytes(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  }

 private:
  uint8_t* p_;
};

class Reader {
 public:
  Reader(const uint8_t* p, size_t n) : p_(p), left_(n) {}
  bool ok() const { return ok_; }
  size_t left() const { return left_; }
  uint8_t u8() {
    if (!take(1)) return 0;
    return p_[-1];
  }
  uint32_t u32() {
    if (!take(4)) return 0;
    const uint8_t* b = p_ - 4;
    return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
  }
  int32_t i32() { return static_cast<int32_t>(u32()); }
  float f32() {
    const uint32_t bits = u32();
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
  }
  Vec3 vec() {
    Vec3 v;
    v.x = f32();
    v.y = f32();
    v.z = f32();
    return v;
  }
  void bytes(uint8_t* into, size_t n) {
    if (take(n)) std::memcpy(into, p_ - n, n);
  }
  // A count of items of at least itemBytes each that the bytes left can hold.
  bool count(uint32_t* n, size_t itemBytes) {
    *n = u32();
    if (ok_ && uint64_t{*n} * itemBytes > left_) ok_ = false;
    return ok_;
  }
  bool text(std::string* s) {
    uint32_t n = 0;
    if (!count(&n, 1)) return false;
    s->assign(reinterpret_cast<const char*>(p_), n);
    return take(n);
  }
  bool blob(std::vector<uint8_t>* v) {
    uint32_t n = 0;
    if (!count(&n, 1)) return false;
    v->assign(p_, p_ + n);
    return take(n);
  }

 private:
  bool take(size_t n) {
    if (!ok_ || n > left_) {
      ok_ = false;
      return false;
    }
    p_ += n;
    left_ -= n;
    return true;
  }
  const uint8_t* p_;
  size_t left_;
  bool ok_ = true;
};

// Bytes each item takes on the wire.
constexpr size_t kTriBytes = 24 * 4 + 12 + 4 + 1;
constexpr size_t kMaterialBytes = 4 + 4 + 4 + 4 + 1;
constexpr size_t kTextureBytes = 4 + 4 + 2 + 8;
constexpr size_t kCameraBytes = 10 * 4;
constexpr size_t kLightBytes = 1 + 9 * 4;

// ---- PLY header claims ----

// Bytes of one value of a PLY scalar type, 0 for a name PLY does not know.
int plyTypeBytes(const std::string& t) {
  if (t == "char" || t == "uchar" || t == "int8" || t == "uint8") return 1;
  if (t == "short" || t == "ushort" || t == "int16" || t == "uint16") return 2;
  if (t == "int" || t == "uint" || t == "int32" || t == "uint32" || t == "float" || t == "float32") return 4;
  if (t == "double" || t == "float64") return 8;
  return 0;
}

bool allDigits(const std::string& s) {
  return !s.empty() && s.size() <= 18 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A PLY file's header against its size. Headers longer than this are not
// models anyone writes.
constexpr size_t kMaxPlyHeader = 1 << 20;

int checkPly(const char* path, std::string* why) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return 0;  // the library says what is wrong with opening it
  in.seekg(0, std::ios::end);
  const uint64_t size = static_cast<uint64_t>(in.tellg());
  in.seekg(0);
  std::string head(static_cast<size_t>(std::min<uint64_t>(size, kMaxPlyHeader)), '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  // The library takes a file for PLY by these bytes, whatever its name.
  if (head.size() < 3 || std::tolower(head[0]) != 'p' || std::tolower(head[1]) != 'l' ||
      std::tolower(head[2]) != 'y')
    return 0;
  const size_t end = head.find("end_header");
  if (end == std::string::npos) {
    *why = "the PLY header has no end_header line";
    return 1;
  }
  size_t body = head.find('\n', end);
  body = body == std::string::npos ? size : body + 1;
  std::istringstream lines(head.substr(0, end));
  std::string line, format;
  // Per element: its count, the fewest bytes one instance takes in binary
  // (a value of a type PLY does not know counted as 1), and its values.
  struct Element {
    uint64_t count, least, values;
  };
  std::vector<Element> elements;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string word;
    words >> word;
    if (word == "format") {
      words >> format;
    } else if (word == "element") {
      std::string name, count;
      words >> name >> count;
      if (!allDigits(count)) return 0;  // the library's to refuse
      elements.push_back({std::stoull(count), 0, 0});
    } else if (word == "property" && !elements.empty()) {
      std::string type;
      words >> type;
      if (type == "list") words >> type;  // the count's type; the items may be none
      elements.back().least += static_cast<uint64_t>(std::max(1, plyTypeBytes(type)));
      elements.back().values += 1;
    }
  }
  // An ASCII value is a digit and a separator at least, an instance without
  // values still a line; a format the header does not name, a byte a value.
  const bool ascii = format == "ascii";
  const bool binary = format == "binary_little_endian" || format == "binary_big_endian";
  const uint64_t follow = size - std::min<uint64_t>(body, size);
  long double needed = 0;
  for (const Element& e : elements)
    needed += static_cast<long double>(e.count) *
              static_cast<long double>(ascii ? std::max<uint64_t>(1, 2 * e.values) : binary ? e.least : e.values);
  // A file cut short by a little is the library's to judge; claims far
  // beyond the bytes would make it allocate for what is not there.
  if (needed > 2.0L * static_cast<long double>(follow) + 65536.0L) {
    std::ostringstream text;
    text << "the PLY header claims " << static_cast<unsigned long long>(std::min(needed, 1e19L))
         << " bytes of elements, but " << follow << " follow it";
    *why = text.str();
    return 1;
  }
  return 0;
}

// An OFF file's counts of vertices and faces (after its OFF line) against
// its size: a vertex is three numbers on a line, a face at least a count.
int checkOff(const char* path, std::string* why) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return 0;
  in.seekg(0, std::ios::end);
  const uint64_t size = static_cast<uint64_t>(in.tellg());
  in.seekg(0);
  std::string head(static_cast<size_t>(std::min<uint64_t>(size, 65536)), '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  std::istringstream lines(head);
  std::string line, word;
  if (!std::getline(lines, line)) return 0;
  std::istringstream first(line);
  first >> word;
  if (word.size() < 3 || word.compare(word.size() - 3, 3, "OFF") != 0) return 0;
  std::string counts[2];
  int have = 0;
  while (have < 2 && first >> counts[have]) ++have;
  while (have < 2 && std::getline(lines, line)) {
    if (line.find('#') != std::string::npos) line.erase(line.find('#'));
    std::istringstream words(line);
    while (have < 2 && words >> counts[have]) ++have;
  }
  if (have < 2 || !allDigits(counts[0]) || !allDigits(counts[1])) return 0;
  const long double needed = 6.0L * std::stoull(counts[0]) + 2.0L * std::stoull(counts[1]);
  if (needed > 2.0L * static_cast<long double>(size) + 65536.0L) {
    *why = "the OFF header claims " + counts[0] + " vertices and " + counts[1] + " faces in " +
           std::to_string(size) + " bytes";
    return 1;
  }
  return 0;
}

// ---- the child ----

uint64_t currentAddressSpace() {
  std::ifstream statm("/proc/self/statm");
  uint64_t pages = 0;
  statm >> pages;
  return pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

// The child's messages, kept for the parent to print.
void appendMessage(void* to, const char* text) { static_cast<std::string*>(to)->append(text); }

bool writeAll(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    const ssize_t done = write(fd, p, std::min<size_t>(n, 1 << 20));
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    p += done;
    n -= static_cast<size_t>(done);
  }
  return true;
}

void answer(std::vector<uint8_t>* bytes, AnswerKind kind, std::string messages) {
  if (messages.size() > (1u << 20)) messages.resize(1u << 20);  // a message, not a book
  Writer w(bytes, 4 + 1 + 4 + messages.size());
  w.u32(kAnswerMagic);
  w.u8(kind);
  w.text(messages);
}

[[noreturn]] void runChild(int out, pid_t parent, const char* path, const LoadOptions& options,
                           const ImportLimits& limits) {
  // The caller's handlers and exit routine (which clean up its files) are
  // not the child's; a fault ends the child, whoever handles it above.
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL})
    signal(s, SIG_DFL);
  setExitRoutine([](int code) { _exit(code == 0 ? 1 : code); });
  // A caller that catches its exits (the library's calls) does not catch
  // the child's: an exit here ends the child, never returns into the
  // caller's code in this process.
  catchExitsOnThisThread(false);
  setUsageRoutine(nullptr);
  if (__sanitizer_set_death_callback != nullptr) __sanitizer_set_death_callback(nullptr);
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(1);
  rlimit r{};
  r.rlim_cur = r.rlim_max = 0;
  setrlimit(RLIMIT_CORE, &r);
  if (getrlimit(RLIMIT_AS, &r) == 0) {
    const uint64_t cap = currentAddressSpace() + limits.memoryBytes;
    if (r.rlim_cur == RLIM_INFINITY || r.rlim_cur > cap) r.rlim_cur = cap;
    if (r.rlim_max != RLIM_INFINITY && r.rlim_cur > r.rlim_max) r.rlim_cur = r.rlim_max;
    setrlimit(RLIMIT_AS, &r);
  }
  if (getrlimit(RLIMIT_CPU, &r) == 0) {
    const rlim_t cpu = static_cast<rlim_t>(limits.seconds) + 1;
    if (r.rlim_cur == RLIM_INFINITY || r.rlim_cur > cpu) r.rlim_cur = cpu;
    if (r.rlim_max != RLIM_INFINITY && r.rlim_cur > r.rlim_max) r.rlim_cur = r.rlim_max;
    setrlimit(RLIMIT_CPU, &r);
  }
  std::string messages;
  std::vector<uint8_t> bytes;
  try {
    captureThreadMessages({appendMessage, &messages});
    Model model;
    // The files opened here are named in the answer, for the caller's list.
    LoadOptions here = options;
    if (options.filesOpened != nullptr) here.filesOpened = &model.filesOpened;
    const int failed = loadModelInProcess(path, here, &model);
    captureThreadMessages({});
    if (failed != 0) {
      answer(&bytes, messages.find("bad_alloc") != std::string::npos ? kOutOfMemory : kRefused, messages);
    } else {
      answer(&bytes, kLoaded, messages);
      if (encodeModel(model, &bytes) != 0) {
        bytes.clear();
        answer(&bytes, kRefused, std::string(options.program) + ": cannot load '" + path + "': it holds more than 4 billion items\n");
      }
    }
  } catch (const std::bad_alloc&) {
    captureThreadMessages({});
    bytes.clear();
    bytes.shrink_to_fit();
    answer(&bytes, kOutOfMemory, "");
  }
  _exit(writeAll(out, bytes.data(), bytes.size()) ? 0 : 1);
}

// Reads the child's answer until it closes the pipe; false when the time
// ran out or it sent more than its memory could have held.
bool readAnswer(int fd, int seconds, uint64_t most, std::vector<uint8_t>* bytes, bool* timedOut) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  std::vector<uint8_t> chunk(1 << 16);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
      *timedOut = true;
      return false;
    }
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000)));
    if (ready < 0 && errno != EINTR) return false;
    if (ready <= 0) continue;
    const ssize_t got = read(fd, chunk.data(), chunk.size());
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) return got == 0;
    if (bytes->size() + static_cast<size_t>(got) > most) return false;
    bytes->insert(bytes->end(), chunk.data(), chunk.data() + got);
  }
}

std::string megabytes(uint64_t bytes) { return std::to_string(bytes >> 20) + " MB"; }

}  // namespace

namespace {
ImportLimits gDefaultLimits;  // 0s: from the machine
}  // namespace

void setDefaultImportLimits(const ImportLimits& limits) { gDefaultLimits = limits; }

ImportLimits defaultImportLimits() {
  ImportLimits limits = gDefaultLimits;
  if (limits.memoryBytes != 0 && limits.seconds > 0) return limits;
  const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
  const uint64_t half = pages > 0 && pageSize > 0 ? uint64_t(pages) * uint64_t(pageSize) / 2 : uint64_t{4} << 30;
  if (limits.memoryBytes == 0) limits.memoryBytes = std::clamp<uint64_t>(half, uint64_t{1} << 30, uint64_t{16} << 30);
  if (limits.seconds <= 0) limits.seconds = 600;
  return limits;
}

int checkModelClaims(const char* path, std::string* why) {
  struct stat st;
  if (stat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
    *why = S_ISDIR(st.st_mode) ? "it is a directory" : "it is not a regular file";
    return 1;
  }
  return checkPly(path, why) != 0 || checkOff(path, why) != 0 ? 1 : 0;
}

int encodeModel(const Model& model, std::vector<uint8_t>* bytes) {
  constexpr size_t kMost = UINT32_MAX;
  bool fits = model.tris.size() <= kMost && model.materials.size() <= kMost && model.textures.size() <= kMost &&
              model.cameras.size() <= kMost && model.lights.size() <= kMost && model.upAxis.size() <= kMost;
  for (const ModelTexture& t : model.textures) fits &= t.path.size() <= kMost && t.embedded.size() <= kMost;
  fits &= model.filesOpened.size() <= kMost && model.upReason.size() <= kMost;
  for (const std::string& f : model.filesOpened) fits &= f.size() <= kMost;
  if (!fits) return 1;
  size_t size = 4 + model.tris.size() * kTriBytes + 4 + model.materials.size() * kMaterialBytes + 4 +
                4 + model.cameras.size() * kCameraBytes + 4 + model.lights.size() * kLightBytes + 6 * 4 + 4 +
                model.upAxis.size();
  for (const ModelTexture& t : model.textures) size += kTextureBytes + t.path.size() + t.embedded.size();
  size += 4;
  for (const std::string& f : model.filesOpened) size += 4 + f.size();
  size += 4 + 4 + 4 + model.upReason.size();
  Writer w(bytes, size);
  w.u32(static_cast<uint32_t>(model.tris.size()));
  for (const ModelTri& t : model.tris) {
    for (const Vec3& p : t.p) w.vec(p);
    for (const Vec3& n : t.n) w.vec(n);
    for (const auto& uv : t.uv) {
      w.f32(uv[0]);
      w.f32(uv[1]);
    }
    for (const auto& c : t.colour) w.bytes(c, 4);
    w.i32(t.material);
    w.u8(t.flags);
  }
  w.u32(static_cast<uint32_t>(model.materials.size()));
  for (const ModelMaterial& m : model.materials) {
    w.bytes(m.colour, 4);
    w.f32(m.specular);
    w.i32(m.exponent);
    w.i32(m.texture);
    w.u8(m.twoSided ? 1 : 0);
  }
  w.u32(static_cast<uint32_t>(model.textures.size()));
  for (const ModelTexture& t : model.textures) {
    w.text(t.path);
    w.u32(static_cast<uint32_t>(t.embedded.size()));
    w.bytes(t.embedded.data(), t.embedded.size());
    w.u8(static_cast<uint8_t>(t.wrap[0]));
    w.u8(static_cast<uint8_t>(t.wrap[1]));
    w.i32(t.rawWidth);
    w.i32(t.rawHeight);
  }
  w.u32(static_cast<uint32_t>(model.cameras.size()));
  for (const ModelCamera& c : model.cameras) {
    w.vec(c.eye);
    w.vec(c.target);
    w.vec(c.up);
    w.f32(c.fovY);
  }
  w.u32(static_cast<uint32_t>(model.lights.size()));
  for (const ModelLight& l : model.lights) {
    w.u8(l.point ? 1 : 0);
    w.vec(l.pos);
    w.vec(l.dir);
    for (float c : l.colour) w.f32(c);
  }
  w.vec(model.boxMin);
  w.vec(model.boxMax);
  w.text(model.upAxis);
  w.u32(static_cast<uint32_t>(model.filesOpened.size()));
  for (const std::string& f : model.filesOpened) w.text(f);
  w.i32(model.unnamedTextures);
  w.i32(model.guessedUp);
  w.text(model.upReason);
  return 0;
}

int decodeModel(const uint8_t* bytes, size_t size, Model* model, std::string* why) {
  Reader r(bytes, size);
  *model = Model{};
  uint32_t n = 0;
  if (r.count(&n, kTriBytes)) {
    model->tris.resize(n);
    for (ModelTri& t : model->tris) {
      for (Vec3& p : t.p) p = r.vec();
      for (Vec3& v : t.n) v = r.vec();
      for (auto& uv : t.uv) {
        uv[0] = r.f32();
        uv[1] = r.f32();
      }
      for (auto& c : t.colour) r.bytes(c, 4);
      t.material = r.i32();
      t.flags = r.u8();
    }
  }
  if (r.count(&n, kMaterialBytes)) {
    model->materials.resize(n);
    for (ModelMaterial& m : model->materials) {
      r.bytes(m.colour, 4);
      m.specular = r.f32();
      m.exponent = r.i32();
      m.texture = r.i32();
      m.twoSided = r.u8() != 0;
    }
  }
  if (r.count(&n, kTextureBytes)) {
    model->textures.resize(n);
    for (ModelTexture& t : model->textures) {
      r.text(&t.path);
      r.blob(&t.embedded);
      for (TexWrap& wrap : t.wrap) {
        const uint8_t k = r.u8();
        wrap = k <= static_cast<uint8_t>(TexWrap::mirror) ? static_cast<TexWrap>(k) : TexWrap::repeat;
      }
      t.rawWidth = r.i32();
      t.rawHeight = r.i32();
      // Raw texels are exactly as many as their sides say, or none.
      if (t.rawWidth < 0 || t.rawHeight < 0 || t.rawWidth > 16384 || t.rawHeight > 16384 ||
          (t.rawWidth > 0 && t.embedded.size() != size_t(t.rawWidth) * size_t(t.rawHeight) * 4))
        t.rawWidth = t.rawHeight = 0, t.embedded.clear();
    }
  }
  if (r.count(&n, kCameraBytes)) {
    model->cameras.resize(n);
    for (ModelCamera& c : model->cameras) {
      c.eye = r.vec();
      c.target = r.vec();
      c.up = r.vec();
      c.fovY = r.f32();
    }
  }
  if (r.count(&n, kLightBytes)) {
    model->lights.resize(n);
    for (ModelLight& l : model->lights) {
      l.point = r.u8() != 0;
      l.pos = r.vec();
      l.dir = r.vec();
      for (float& c : l.colour) c = r.f32();
    }
  }
  model->boxMin = r.vec();
  model->boxMax = r.vec();
  r.text(&model->upAxis);
  if (r.count(&n, 4)) {
    model->filesOpened.resize(n);
    for (std::string& f : model->filesOpened) r.text(&f);
  }
  model->unnamedTextures = r.i32();
  model->guessedUp = r.i32();
  if (model->guessedUp < -3 || model->guessedUp > 3) model->guessedUp = 0;
  r.text(&model->upReason);
  const char* fault = !r.ok() ? "it is cut short or a count runs past its end"
                      : r.left() != 0 ? "bytes follow its end"
                                      : nullptr;
  const int materials = static_cast<int>(model->materials.size());
  const int textures = static_cast<int>(model->textures.size());
  if (fault == nullptr && model->tris.empty()) fault = "it holds no triangles";
  for (size_t i = 0; fault == nullptr && i < model->tris.size(); ++i)
    if (model->tris[i].material < 0 || model->tris[i].material >= materials) fault = "a triangle names no material";
  for (size_t i = 0; fault == nullptr && i < model->materials.size(); ++i)
    if (model->materials[i].texture < -1 || model->materials[i].texture >= textures)
      fault = "a material names no texture";
  if (fault != nullptr) {
    *why = fault;
    *model = Model{};
    return 1;
  }
  return 0;
}

int loadModelIsolated(const char* path, const LoadOptions& options, const ImportLimits& given, Model* model) {
  const ImportLimits defaults = defaultImportLimits();
  ImportLimits limits = given;
  if (limits.memoryBytes == 0) limits.memoryBytes = defaults.memoryBytes;
  if (limits.seconds <= 0) limits.seconds = defaults.seconds;
  std::string why;
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
    Error("%s: cannot load '%s': no pipe for the importer: %s\n", options.program, path, std::strerror(errno));
    return 1;
  }
  std::fflush(nullptr);  // nothing buffered is written twice
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child < 0) {
    Error("%s: cannot load '%s': the importer cannot start: %s\n", options.program, path, std::strerror(errno));
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    return 1;
  }
  if (child == 0) {
    close(pipeEnds[0]);
    runChild(pipeEnds[1], parent, path, options, limits);
  }
  close(pipeEnds[1]);
  std::vector<uint8_t> bytes;
  bool timedOut = false;
  const bool whole = readAnswer(pipeEnds[0], limits.seconds, limits.memoryBytes, &bytes, &timedOut);
  close(pipeEnds[0]);
  if (!whole) kill(child, SIGKILL);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  std::string reason;
  if (timedOut || (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU)) {
    reason = "the importer timed out after " + std::to_string(limits.seconds) + " s";
  } else if (!whole) {
    reason = "the importer sent more than it could hold";
  } else if (WIFSIGNALED(status)) {
    const int s = WTERMSIG(status);
    reason = s == SIGKILL ? "the importer was killed (out of memory?)"
                          : std::string("the importer crashed (") + strsignal(s) + ")";
  } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    reason = "the importer stopped with exit status " + std::to_string(WEXITSTATUS(status));
  }
  Reader head(bytes.data(), bytes.size());
  uint8_t kind = 0;
  std::string messages;
  if (reason.empty()) {
    const uint32_t magic = head.u32();
    kind = head.u8();
    if (magic != kAnswerMagic || !head.text(&messages) || kind < kLoaded || kind > kOutOfMemory)
      reason = "the importer's answer is damaged";
  }
  if (reason.empty() && kind == kOutOfMemory)
    reason = "the importer ran out of memory (limit " + megabytes(limits.memoryBytes) + ")";
  if (!reason.empty()) {
    Error("%s: cannot load '%s': %s\n", options.program, path, reason.c_str());
    return 1;
  }
  if (!messages.empty()) Error("%s", messages.c_str());
  if (kind != kLoaded) return 1;
  const size_t at = bytes.size() - head.left();
  if (decodeModel(bytes.data() + at, head.left(), model, &why) != 0) {
    Error("%s: cannot load '%s': the importer's answer is damaged: %s\n", options.program, path, why.c_str());
    return 1;
  }
  if (options.filesOpened != nullptr) *options.filesOpened = std::move(model->filesOpened);
  model->filesOpened.clear();
  return 0;
}

namespace {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers' own allocators are not fork-safe: a child forked while
// another thread holds one of their locks waits on it for ever. Under them,
// a process with other threads imports in place.
bool forkIsSafe() {
  int threads = 0;
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("Threads:", 0) == 0) threads = std::atoi(line.c_str() + 8);
  return threads == 1;
}
#else
bool forkIsSafe() { return true; }
#endif
}  // namespace

int loadModelChecked(const char* path, const LoadOptions& options, Model* model) {
  std::string why;
  if (checkModelClaims(path, &why) != 0) {
    Error("%s: cannot load '%s': %s\n", options.program, path, why.c_str());
    return 1;
  }
  // The simple large formats are read by our own reader, in this process.
  switch (readSimpleMesh(path, options, model)) {
    case SimpleRead::loaded: return 0;
    case SimpleRead::failed: return 1;
    case SimpleRead::notSimple: break;
  }
  if (!forkIsSafe()) return loadModelInProcess(path, options, model);
  return loadModelIsolated(path, options, ImportLimits{}, model);
}
