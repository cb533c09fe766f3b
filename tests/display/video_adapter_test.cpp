#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "display_fixture.h"

namespace {

// Returns the registers as the call left them. ES cannot be passed here, so calls that need a
// buffer fill in a VideoRegs themselves.
VideoRegs call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  VideoRegs r;
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  videoBios(&r);
  return r;
}

using VideoAdapter = DisplayTest;

TEST_F(VideoAdapter, FreshScreenIsMode101PrivateToTheUser) {
  VideoRegs r = call(0x4F03);
  EXPECT_EQ(r.ax, kVesaOk);
  EXPECT_EQ(r.bx, 0x101);
  struct stat st{};
  ASSERT_EQ(stat(screenPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The last pixel of the 640 by 480 mode, already cleared.
  EXPECT_EQ(rawAt(639, 479), 0);
  EXPECT_EQ(messages(), "");
}

TEST_F(VideoAdapter, ScreenFileName) {
  // The sources are tried in this order: environment, settings file, XDG_RUNTIME_DIR, then a name
  // in /tmp ending in the effective user id. Each step below removes the source that would
  // otherwise win.
  EXPECT_EQ(std::string(videoScreenPath()), screenPath());
  unsetenv("TAVELLE_SCREEN");
  writeFile(messages_.settingsFile(), "TAVELLE_SCREEN /x/from-rend-env\n");
  EXPECT_STREQ(videoScreenPath(), "/x/from-rend-env");
  writeFile(messages_.settingsFile(), "");
  const char* runDir = std::getenv("XDG_RUNTIME_DIR");
  // Copied because the setenv that follows may invalidate the text getenv returned.
  std::string saved = runDir != nullptr ? runDir : "";
  setenv("XDG_RUNTIME_DIR", "/run/user/77", 1);
  EXPECT_STREQ(videoScreenPath(), "/run/user/77/tavelle-screen");
  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(std::string(videoScreenPath()), "/tmp/tavelle-screen-" + std::to_string(geteuid()));
  if (runDir != nullptr) setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  setenv("TAVELLE_SCREEN", screenPath().c_str(), 1);
}

TEST_F(VideoAdapter, StateOutlivesTheProgram) {
  call(0x4F02, 0x103);
  uint16_t seg = 0;
  // Low memory is given out in paragraphs of 16 bytes, so one is enough for a colour triple.
  ASSERT_EQ(dosAllocLow(1, &seg), 0);
  uint8_t* buf = lowMemPtr(linearOf(seg, 0), 3, LowAccess::kWrite);
  buf[0] = 10, buf[1] = 20, buf[2] = 30;
  VideoRegs dac;
  // Function 0x1012 loads a block of DAC entries: BX is the first entry, CX the count and ES:DX
  // the buffer.
  dac.ax = 0x1012, dac.bx = 7, dac.cx = 1, dac.es = seg, dac.dx = 0;
  videoBios(&dac);
  call(0x4F05, 0, 0, 3);  // window A at 3 * 64 KB
  *lowMemPtr(0xA0000 + 5, 1, LowAccess::kWrite) = 0x5A;
  dosFreeLow(seg);

  closeVideoScreen();  // the next program
  EXPECT_EQ(call(0x4F03).bx, 0x103);
  VideoScreen* s = openVideoScreen(true);
  // Entry 7 starts at byte 3 * 7 = 21.
  EXPECT_EQ(s->dac[21], 10);
  EXPECT_EQ(s->dac[23], 30);
  EXPECT_EQ(s->memory[3 * 65536 + 5], 0x5A);
  EXPECT_EQ(screenBank(s, 0), 3);
}

TEST_F(VideoAdapter, ModeSetClearsMemoryUnlessAsked) {
  openVideoScreen(true)->memory[100] = 9;
  call(0x4F02, 0x8101);  // bit 15: keep memory
  EXPECT_EQ(rawAt(100, 0), 9);
  call(0x4F02, 0x101);
  EXPECT_EQ(rawAt(100, 0), 0);
  // Bit 14 asks for a linear frame buffer, so even mode 0x101, accepted just above, fails with it.
  EXPECT_EQ(call(0x4F02, 0x4101).ax, kVesaFailed);  // no linear frame buffer
  EXPECT_EQ(call(0x4F02, 0x102).ax, kVesaFailed);
}

struct DamageCase {
  // The file is first cut or kept at size, then the byte at the given offset is overwritten; a
  // full file is a 1024-byte header followed by the video memory.
  const char* why;
  size_t size;
  size_t at;       // byte to change
  uint8_t value;
};

TEST_F(VideoAdapter, DamagedScreenFileStartsAfresh) {
  const DamageCase cases[] = {
      {"short", 4096, 0, 'T'},
      {"layout version", 1024 + kVideoMemoryBytes, 8, 9},
      {"mode not the adapter's", 1024 + kVideoMemoryBytes, 10, 0x02},
      {"memory size", 1024 + kVideoMemoryBytes, 18, 1},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.why);
    // A mode other than the default, so that reading 0x101 later proves a new screen was started
    // and not the old one kept.
    call(0x4F02, 0x105);
    closeVideoScreen();
    std::string bytes = readFile(screenPath());
    bytes.resize(c.size);
    bytes[c.at] = static_cast<char>(c.value);
    writeFile(screenPath(), bytes);
    EXPECT_EQ(call(0x4F03).bx, 0x101);
    EXPECT_NE(messages().find("is damaged; starting a fresh screen"), std::string::npos);
    closeVideoScreen();
    EXPECT_EQ(readFile(screenPath()).size(), 1024 + kVideoMemoryBytes);
  }
}

TEST_F(VideoAdapter, ForeignFileIsReportedAndLeftAlone) {
  writeFile(screenPath(), "my precious notes\n");
  VideoRegs r = call(0x4F00);
  // AX still holds the function number instead of a status, which is how a caller sees that no
  // VESA adapter is there. The window is gone as well.
  EXPECT_EQ(r.ax, 0x4F00);  // nothing answers
  EXPECT_NE(messages().find("is not a screen file; not changed"), std::string::npos);
  EXPECT_EQ(readFile(screenPath()), "my precious notes\n");
  EXPECT_EQ(lowMemPtr(0xA0000, 1, LowAccess::kWrite), nullptr);
}

TEST_F(VideoAdapter, PlantedSymlinkIsNotFollowed) {
  std::string target = dir().file("victim");
  // Left empty so that anything written through the link would show.
  writeFile(target, "");
  ASSERT_EQ(symlink(target.c_str(), screenPath().c_str()), 0);
  call(0x4F03);
  EXPECT_NE(messages().find("is a symbolic link; not used"), std::string::npos);
  EXPECT_EQ(readFile(target), "");
}

// Whether process pid waits for a lock (a "->" line of /proc/locks).
bool waitsForLock(pid_t pid) {
  std::ifstream locks("/proc/locks");
  std::string line;
  const std::string who = " " + std::to_string(pid) + " ";
  while (std::getline(locks, line))
    if (line.find("->") != std::string::npos && line.find(who) != std::string::npos) return true;
  return false;
}

// Two programs start on a screen file that does not exist yet: the second
// opens the file while the first, holding the lock, gives it its size and
// draws. The second must judge the file as the first left it, not as it
// was when opened: starting it afresh would shrink a file the first has
// mapped (SIGBUS) and wipe what it drew.
TEST_F(VideoAdapter, SecondProgramWaitsForTheFirstsScreen) {
  const int fd = open(screenPath().c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    VideoScreen* s = openVideoScreen(true);
    _exit(s == nullptr ? 100 : s->memory[640 * 7 + 3]);
  }
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!waitsForLock(child) && std::chrono::steady_clock::now() < giveUp)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(waitsForLock(child)) << "the second program never reached the lock";

  const size_t bytes = 1024 + kVideoMemoryBytes;
  ASSERT_EQ(ftruncate(fd, static_cast<off_t>(bytes)), 0);
  auto* file = static_cast<uint8_t*>(mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
  ASSERT_NE(file, MAP_FAILED);
  std::memcpy(file, "TVSCREEN", 8);
  file[8] = 1;                                // layout version
  file[10] = 0x01, file[11] = 0x01;           // mode 0x101
  file[16 + 2] = kVideoMemoryBytes >> 16;     // 4 MB of video memory
  file[1024 + 640 * 7 + 3] = 0x5A;            // drawn by the first program
  ASSERT_EQ(flock(fd, LOCK_UN), 0);

  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "second program ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0x5A) << "the second program started the screen afresh";
  EXPECT_EQ(file[1024 + 640 * 7 + 3], 0x5A);  // and a SIGBUS here if the file shrank
  struct stat st{};
  ASSERT_EQ(fstat(fd, &st), 0);
  EXPECT_EQ(static_cast<size_t>(st.st_size), bytes);
  munmap(file, bytes);
  close(fd);
}

TEST_F(VideoAdapter, LookingDoesNotCreateOrRepair) {
  // With false the call only looks: it answers null for a missing file, where true would create
  // one.
  EXPECT_EQ(openVideoScreen(false), nullptr);
  EXPECT_NE(messages().find("does not exist"), std::string::npos);
  EXPECT_NE(access(screenPath().c_str(), F_OK), 0);
}

TEST_F(VideoAdapter, DacKeepsSixBitsAndClipsTheBlock) {
  uint16_t seg = 0;
  // 48 paragraphs are 768 bytes, room for all 256 entries.
  ASSERT_EQ(dosAllocLow(48, &seg), 0);
  uint8_t* buf = lowMemPtr(linearOf(seg, 0), 768, LowAccess::kWrite);
  for (int i = 0; i < 6; ++i) buf[i] = static_cast<uint8_t>(0xC0 + i);
  VideoRegs w;
  w.ax = 0x1012, w.bx = 255, w.cx = 2, w.es = seg;  // the second entry is past the end
  videoBios(&w);
  // 0xEE cannot come out of a six-bit DAC, so bytes still holding it were not written by the read.
  std::memset(buf, 0xEE, 768);
  VideoRegs r;
  // Five entries are asked for from 254, but only 254 and 255 exist. They fill bytes 0 to 5, which
  // puts entry 255 at byte 3.
  r.ax = 0x1017, r.bx = 254, r.cx = 5, r.es = seg;
  videoBios(&r);
  EXPECT_EQ(buf[3], 0);  // entry 255 = first written triple, masked to 6 bits
  EXPECT_EQ(buf[4], 1);
  EXPECT_EQ(buf[5], 2);
  EXPECT_EQ(buf[6], 0xEE);  // only up to entry 255
  dosFreeLow(seg);
}

TEST_F(VideoAdapter, WindowsShowTheirBank) {
  VideoAdapterConfig cfg;
  cfg.granularityKB = 4;
  cfg.winAAttributes = 3;  // read only
  cfg.winBAttributes = 5;  // write only, same address
  // Both windows now share one address, and the kind of access decides which bank is reached:
  // writes go through B, reads through A.
  cfg.winBSegment = 0xA000;
  useAdapter(cfg);
  call(0x4F05, 0x0000, 0, 2);   // A at 8 KB
  call(0x4F05, 0x0001, 0, 5);   // B at 20 KB
  *lowMemPtr(0xA0010, 1, LowAccess::kWrite) = 77;
  VideoScreen* s = openVideoScreen(true);
  EXPECT_EQ(s->memory[5 * 4096 + 0x10], 77);
  s->memory[2 * 4096 + 0x20] = 66;
  EXPECT_EQ(*lowMemPtr(0xA0020, 1, LowAccess::kRead), 66);
  // BH = 1 asks for the position instead of setting it, and BL = 1 selects window B.
  EXPECT_EQ(call(0x4F05, 0x0101).dx, 5);
  EXPECT_EQ(call(0x4F05, 0, 0, 1023).ax, kVesaOk);      // the last 4 KB of the 4 MB
  EXPECT_EQ(call(0x4F05, 0, 0, 1024).ax, kVesaFailed);  // 4 MB: past the memory
  // The first byte is still inside the 64 KB window and the second is not, so the whole range is
  // refused.
  EXPECT_EQ(lowMemPtr(0xAFFFF, 2, LowAccess::kRead), nullptr);  // across the window's end
  EXPECT_EQ(lowMemPtr(0xC0000, 1, LowAccess::kWrite), nullptr);  // ROM
}

TEST_F(VideoAdapter, LowMemoryBlocksComeAndGo) {
  uint16_t a = 0, b = 0, big = 0;
  ASSERT_EQ(dosAllocLow(0x100, &a), 0);
  ASSERT_EQ(dosAllocLow(0x100, &b), 0);
  EXPECT_EQ(b, a + 0x100);
  // A request that cannot be met answers 8 and puts the largest available size in the last
  // argument. Here that is everything between the end of b and segment 0xA000, where video memory
  // begins.
  EXPECT_EQ(dosAllocLow(0xFFFF, &big), 8);
  EXPECT_EQ(big, 0xA000 - b - 0x100);  // the largest free block
  EXPECT_EQ(dosFreeLow(a), 0);
  // A block can be freed only once; the second attempt answers 9.
  EXPECT_EQ(dosFreeLow(a), 9);
  uint16_t again = 0;
  // The smaller request goes into the gap left by a, not into the larger space behind b.
  ASSERT_EQ(dosAllocLow(0x80, &again), 0);
  EXPECT_EQ(again, a);  // first fit
  dosFreeLow(again);
  dosFreeLow(b);
}

}  // namespace
