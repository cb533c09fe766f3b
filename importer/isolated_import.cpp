#include "importer/isolated_import.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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
extern char** environ;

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
  // Whoever started it, the child ends with its parent.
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

// ---- the helper program ----

// The helper's name, and the version of what it is told and answers: a
// helper of another version is not used.
constexpr char kHelperName[] = "tavelle-import-child";
constexpr char kProtocol[] = "tavelle-import-1";
constexpr int kAnswerFd = 3;

std::string dirOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// A program we may run: a regular executable file that only its owner (we
// or root) can change, in a directory others cannot write to.
bool trusted(const std::string& path) {
  struct stat file, dir;
  if (stat(path.c_str(), &file) != 0 || !S_ISREG(file.st_mode) || (file.st_mode & S_IXUSR) == 0 ||
      (file.st_mode & (S_IWGRP | S_IWOTH)) != 0 || (file.st_uid != 0 && file.st_uid != geteuid()))
    return false;
  return stat(dirOf(path).c_str(), &dir) == 0 && (dir.st_mode & (S_IWGRP | S_IWOTH)) == 0 &&
         (dir.st_uid == 0 || dir.st_uid == geteuid());
}

// Where the helper is: beside the running program, in the libexec folder
// beside its bin folder, in a libexec folder above the library that holds
// this code (the Python module), in the build tree it was built in, or in
// the prefix it was configured for. Empty when none is there.
std::string findImportHelper() {
  std::vector<std::string> places;
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string program;
  if (n > 0) {
    program = std::string(self, static_cast<size_t>(n));
    places.push_back(dirOf(program) + "/" + kHelperName);
    places.push_back(dirOf(program) + "/../libexec/tavelle/" + kHelperName);
  }
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&findImportHelper), &info) != 0 && info.dli_fname != nullptr &&
      info.dli_fname[0] == '/' && program != info.dli_fname) {
    std::string dir = dirOf(info.dli_fname);
    for (int up = 0; up < 5 && dir != "/"; ++up, dir = dirOf(dir))
      places.push_back(dir + "/libexec/tavelle/" + kHelperName);
  }
#ifdef TAVELLE_IMPORT_CHILD_BUILT
  places.emplace_back(TAVELLE_IMPORT_CHILD_BUILT, sizeof TAVELLE_IMPORT_CHILD_BUILT - 1);
#endif
#ifdef TAVELLE_IMPORT_CHILD_INSTALLED
  places.emplace_back(TAVELLE_IMPORT_CHILD_INSTALLED, sizeof TAVELLE_IMPORT_CHILD_INSTALLED - 1);
#endif
  for (const std::string& place : places) {
    char* real = realpath(place.c_str(), nullptr);
    const std::string found = real != nullptr ? real : "";
    std::free(real);
    if (!found.empty() && trusted(found)) return found;
  }
  return "";
}

const std::string& importHelper() {
  static const std::string helper = findImportHelper();
  return helper;
}

std::string bitsOf(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  return std::to_string(bits);
}

// Starts the helper program with the answer's pipe as its descriptor 3,
// nothing on standard input or output, the caller's standard error (for
// the progress of a large import), no other descriptor, every signal at
// its default and none blocked. A fresh program takes over no lock another
// thread of the caller held, as a bare fork of a threaded process can.
pid_t spawnHelper(const std::string& helper, int answer, const char* path, const LoadOptions& options,
                  const ImportLimits& limits) {
  const int flags = (options.guessUp ? 1 : 0) | (options.progress ? 2 : 0) | (options.filesOpened != nullptr ? 4 : 0);
  std::vector<std::string> args = {helper,
                                   kProtocol,
                                   std::to_string(getpid()),
                                   std::to_string(limits.memoryBytes),
                                   std::to_string(limits.seconds),
                                   bitsOf(options.creaseAngle),
                                   std::to_string(options.upAxis),
                                   std::to_string(flags),
                                   options.program,
                                   path};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_adddup2(&actions, answer, kAnswerFd);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, kAnswerFd + 1);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t child = -1;
  const int failed = posix_spawn(&child, helper.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (failed != 0) {
    errno = failed;
    return -1;
  }
  return child;
}

// Without a helper: a fork of this process runs the import.
pid_t forkChild(const int pipeEnds[2], const char* path, const LoadOptions& options, const ImportLimits& limits) {
  std::fflush(nullptr);  // nothing buffered is written twice
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    runChild(pipeEnds[1], parent, path, options, limits);
  }
  return child;
}

bool parseNumber(const char* text, long long lo, long long hi, long long* value) {
  if (text == nullptr || *text == '\0') return false;
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text, &end, 10);
  if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
  *value = v;
  return true;
}

}  // namespace

int runImportHelper(int argc, char** argv) {
  long long parent = 0, memory = 0, seconds = 0, crease = 0, up = 0, flags = 0;
  if (argc != 10 || std::strcmp(argv[1], kProtocol) != 0 || !parseNumber(argv[2], 1, INT32_MAX, &parent) ||
      !parseNumber(argv[3], 1, INT64_MAX, &memory) || !parseNumber(argv[4], 1, INT32_MAX, &seconds) ||
      !parseNumber(argv[5], 0, UINT32_MAX, &crease) || !parseNumber(argv[6], -3, 3, &up) ||
      !parseNumber(argv[7], 0, 7, &flags)) {
    std::fprintf(stderr, "%s: a helper of the importing programs, not to be run by hand\n", kHelperName);
    return 2;
  }
  struct stat answer;
  if (fstat(kAnswerFd, &answer) != 0 || !S_ISFIFO(answer.st_mode)) return 2;
  LoadOptions options;
  const uint32_t bits = static_cast<uint32_t>(crease);
  std::memcpy(&options.creaseAngle, &bits, 4);
  options.upAxis = static_cast<int>(up);
  options.guessUp = (flags & 1) != 0;
  options.progress = (flags & 2) != 0;
  std::vector<std::string> opened;
  if ((flags & 4) != 0) options.filesOpened = &opened;
  options.program = argv[8];
  ImportLimits limits;
  limits.memoryBytes = static_cast<uint64_t>(memory);
  limits.seconds = static_cast<int>(seconds);
  runChild(kAnswerFd, static_cast<pid_t>(parent), argv[9], options, limits);
}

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
  const std::string& helper = importHelper();
  const pid_t child = helper.empty() ? forkChild(pipeEnds, path, options, limits)
                                     : spawnHelper(helper, pipeEnds[1], path, options, limits);
  if (child < 0) {
    Error("%s: cannot load '%s': the importer cannot start: %s\n", options.program, path, std::strerror(errno));
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    return 1;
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
// A bare fork copies one thread: a lock another thread held at that moment
// (in the allocator, the sanitizers', any library's) stays held in the
// child for ever. Only a process of one thread forks the import.
bool forkIsSafe() {
  int threads = 0;
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("Threads:", 0) == 0) threads = std::atoi(line.c_str() + 8);
  return threads == 1;
}
std::atomic<bool> gWarnedInPlace{false};
}  // namespace

int loadModelChecked(const char* path, const LoadOptions& options, Model* model) {
  std::string why;
  if (checkModelClaims(path, &why) != 0) {
    Error("%s: cannot load '%s': %s\n", options.program, path, why.c_str());
    return 1;
  }
  // The simple large formats are read by our own reader, in this process,
  // which needs at most about three times the file's size: a file whose
  // reading could take more than the import's memory limit goes to the
  // child, which holds to it.
  struct stat st;
  const bool fits = stat(path, &st) == 0 && uint64_t(st.st_size) <= defaultImportLimits().memoryBytes / 4;
  switch (fits ? readSimpleMesh(path, options, model) : SimpleRead::notSimple) {
    case SimpleRead::loaded: return 0;
    case SimpleRead::failed: return 1;
    case SimpleRead::notSimple: break;
  }
  if (importHelper().empty() && !forkIsSafe()) {
    if (!gWarnedInPlace.exchange(true))
      Error("%s: WARNING the import helper %s is not installed beside the program or its library: models are "
            "imported in this process, where a fault of the import library ends the caller\n",
            options.program, kHelperName);
    return loadModelInProcess(path, options, model);
  }
  return loadModelIsolated(path, options, ImportLimits{}, model);
}
