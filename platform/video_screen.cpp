/*
 * Keeps the adapter's state in a file mapped shared, so programs using the same file see each
 * other's mode, banks, palette and pixels. openVideoScreen finds the path, locks the file, has
 * examine judge its header, sets it up afresh if needed and leaves one mapping in gScreen for
 * later calls. The lock covers only this setup; the accessors then work directly on the mapping. A
 * failure is remembered too, until closeVideoScreen clears it.
 */
#include "platform/video_screen.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform_services.h"

namespace {
namespace at {
constexpr size_t magic = 0, version = 8, mode = 10, bank = 12, memoryBytes = 16, dac = 64,
                 memory = 1024;
}
constexpr char kMagic[8] = {'T', 'V', 'S', 'C', 'R', 'E', 'E', 'N'};
constexpr uint16_t kLayoutVersion = 1;
constexpr uint16_t kFreshMode = 0x101;
constexpr size_t kFileBytes = at::memory + kVideoMemoryBytes;

struct ScreenState {
  VideoScreen screen{};
  bool open = false;
  bool failed = false;  // reported once; later calls stay quiet
  char path[512] = {};
};
ScreenState gScreen;

uint16_t loadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// Each byte is widened before its shift, so a top byte of 0x80 or more does not reach an int's
// sign bit.
uint32_t loadU32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
void storeU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void storeU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The kinds decide what may be overwritten: with create set, openVideoScreen starts kEmpty and
// kDamaged files afresh, but it never changes a kForeign one.
enum class Content { kEmpty, kForeign, kDamaged, kGood };

// Judges a file of `size` bytes by its first header bytes.
Content examine(const uint8_t* file, off_t size) {
  if (size == 0) return Content::kEmpty;
  // A file shorter than the 64 header bytes counts as foreign even if it begins with the magic,
  // and so stays unchanged.
  if (size < static_cast<off_t>(at::dac) || std::memcmp(file, kMagic, sizeof kMagic) != 0)
    return Content::kForeign;
  if (size != static_cast<off_t>(kFileBytes)) return Content::kDamaged;
  uint16_t w, h;
  // The size is not used; the call only checks that the stored mode is in kVideoModes.
  if (loadU16(file + at::version) != kLayoutVersion || !videoModeSize(loadU16(file + at::mode), &w, &h) ||
      loadU32(file + at::memoryBytes) != kVideoMemoryBytes)
    return Content::kDamaged;
  return Content::kGood;
}

// Needs all kFileBytes mapped and writable. The clearing also sets both banks to 0 and the pixels
// to black.
void initFresh(uint8_t* file) {
  std::memset(file, 0, kFileBytes);
  std::memcpy(file + at::magic, kMagic, sizeof kMagic);
  storeU16(file + at::version, kLayoutVersion);
  storeU16(file + at::mode, kFreshMode);
  storeU32(file + at::memoryBytes, kVideoMemoryBytes);
  // A local view, because gScreen.screen is not filled in until the setup is over.
  VideoScreen s{file, file + at::dac, file + at::memory};
  loadDefaultDac(&s);
}

// Takes -1 when no file is open. Closing the descriptor also gives up the lock, and the null
// result lets callers return this call directly.
VideoScreen* fail(int fd, const char* why) {
  gScreen.failed = true;
  platformReport("video: screen file '%s' %s\n", gScreen.path, why);
  if (fd >= 0) close(fd);
  return nullptr;
}
}  // namespace

// Works the name out again on each call, overwriting the buffer returned before. An empty setting
// counts as unset, a relative XDG_RUNTIME_DIR is ignored, and a name over 511 characters is cut.
const char* videoScreenPath() {
  const char* set = platformSetting("TAVELLE_SCREEN");
  if (set != nullptr && set[0] != '\0') {
    std::snprintf(gScreen.path, sizeof gScreen.path, "%s", set);
    return gScreen.path;
  }
  const char* runDir = std::getenv("XDG_RUNTIME_DIR");
  if (runDir != nullptr && runDir[0] == '/')
    std::snprintf(gScreen.path, sizeof gScreen.path, "%s/tavelle-screen", runDir);
  else
    std::snprintf(gScreen.path, sizeof gScreen.path, "/tmp/tavelle-screen-%u",
                  static_cast<unsigned>(geteuid()));
  return gScreen.path;
}

// `create` matters only to the call that does the opening. After a failure, even of a call without
// it, later calls return null until closeVideoScreen.
VideoScreen* openVideoScreen(bool create) {
  if (gScreen.open) return &gScreen.screen;
  if (gScreen.failed) return nullptr;
  videoScreenPath();
  // No following a link planted in a shared directory, and nobody else may read
  // what was on the screen.
  int flags = O_RDWR | O_NOFOLLOW | O_CLOEXEC | (create ? O_CREAT : 0);
  int fd = open(gScreen.path, flags, 0600);
  if (fd < 0) {
    if (errno == ELOOP) return fail(-1, "is a symbolic link; not used");
    if (errno == ENOENT) return fail(-1, "does not exist (nothing has been drawn yet)");
    gScreen.failed = true;
    platformReport("video: cannot open screen file '%s': %s\n", gScreen.path, std::strerror(errno));
    return nullptr;
  }
  // The lock comes first: the size and header are only what another
  // program left once it has finished setting the file up.
  if (flock(fd, LOCK_EX) != 0) return fail(fd, "cannot be locked");
  struct stat st{};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return fail(fd, "is not a regular file; not used");
  // O_NOFOLLOW does not stop a hard link, so the link count is checked as well.
  if (st.st_uid != geteuid() || st.st_nlink != 1)
    return fail(fd, "belongs to someone else or has other names; not used");

  // Zeroed, so that a file shorter than the header leaves no undefined bytes for examine.
  uint8_t head[at::dac] = {};
  ssize_t got = pread(fd, head, sizeof head, 0);
  if (got < 0) return fail(fd, "cannot be read");
  Content content = examine(head, st.st_size);
  if (content == Content::kForeign)
    return fail(fd, "is not a screen file; not changed (remove it or set TAVELLE_SCREEN)");
  if (content != Content::kGood && !create)
    return fail(fd, content == Content::kEmpty ? "is empty (nothing has been drawn yet)" : "is damaged");
  if (content == Content::kDamaged)
    platformReport("video: screen file '%s' is damaged; starting a fresh screen\n", gScreen.path);
  // Never below the screen's size: another program may have it mapped (a
  // mapping whose pages vanish dies with SIGBUS). initFresh clears it all.
  if (content != Content::kGood && st.st_size != static_cast<off_t>(kFileBytes) && ftruncate(fd, kFileBytes) != 0)
    return fail(fd, "cannot be given the screen's size");

  void* map = mmap(nullptr, kFileBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (map == MAP_FAILED) return fail(fd, "cannot be mapped");
  uint8_t* file = static_cast<uint8_t*>(map);
  // Must come before the unlock: a program waiting for the lock would otherwise judge a
  // half-written header.
  if (content != Content::kGood) initFresh(file);
  flock(fd, LOCK_UN);
  close(fd);  // the mapping stays
  gScreen.screen = {file, file + at::dac, file + at::memory};
  gScreen.open = true;
  return &gScreen.screen;
}

// Clears the remembered failure even when nothing is open, so the next open tries again. Pointers
// taken from the old mapping are invalid afterwards.
void closeVideoScreen() {
  gScreen.failed = false;
  if (!gScreen.open) return;
  munmap(gScreen.screen.file, kFileBytes);
  gScreen.screen = {};
  gScreen.open = false;
}

uint16_t screenMode(const VideoScreen* screen) { return loadU16(screen->file + at::mode); }
void setScreenMode(VideoScreen* screen, uint16_t mode) { storeU16(screen->file + at::mode, mode); }
// The mask keeps the offset within the two bank fields: window 0 is at 12, window 1 at 14.
uint16_t screenBank(const VideoScreen* screen, int window) {
  return loadU16(screen->file + at::bank + 2 * (window & 1));
}
void setScreenBank(VideoScreen* screen, int window, uint16_t bank) {
  storeU16(screen->file + at::bank + 2 * (window & 1), bank);
}

// The outputs are left untouched when the mode is unknown.
bool videoModeSize(uint16_t mode, uint16_t* width, uint16_t* height) {
  for (const VideoMode& m : kVideoModes) {
    if (m.mode == mode) {
      *width = m.width;
      *height = m.height;
      return true;
    }
  }
  return false;
}

void loadDefaultDac(VideoScreen* screen) {
  // The sixteen text colours, then a grey ramp.
  static constexpr uint8_t kText[16][3] = {
      {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
      {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
      {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  for (int i = 0; i < 256; ++i) {
    uint8_t* e = screen->dac + 3 * i;
    if (i < 16) {
      std::memcpy(e, kText[i], 3);
    } else {
      // Spreads 240 entries over 0 to 63, multiplying before dividing to keep the precision: entry
      // 16 gives 0, entry 135 gives 31 and entry 255 gives 63.
      uint8_t grey = static_cast<uint8_t>((i - 16) * 63 / 239);
      e[0] = e[1] = e[2] = grey;
    }
  }
}
