/*
 * Runs the snapwin program as a child process against a screen the test has painted, then checks
 * the exit code, the messages and the capture file it leaves. Most tests follow one path: paint or
 * render a screen, run snapwin with a window and alpha, read the capture back and compare it with
 * the same screen memory. The other tests need a child that is still running or that sits on a
 * terminal, so two helpers here start snapwin themselves. Screen and child must agree on the
 * environment and working directory, which come from the fixture's options.
 */
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <regex>
#include <thread>

#include "snapwin_fixture.h"

namespace {

// One command line and the capture it must give; the expected fields are written out by hand
// rather than derived from args.
struct WindowCase {
  const char* why;
  std::vector<std::string> args;  // before the output name
  uint16_t mode;
  // winY counts up from the bottom row: on a 640 x 480 screen, 479 is the top row. The size is the
  // one asked for, even where part of the window lies off the screen.
  int32_t winX, winY, width, height;  // the window snapwin must capture
  uint8_t alpha;
};

// Rows that cross an edge keep some of the screen: at -20, 470 with size 64 x 32, columns 0 to 43
// and rows 470 to 479 are on it. Alpha 300 becomes 300 - 256 = 44, and -1 becomes 255.
const WindowCase kWindowCases[] = {
    {"the whole screen by default", {}, 0x101, 0, 0, 640, 480, 255},
    {"a window inside the screen", {"-r", "37", "21", "-o", "101", "203"}, 0x101, 101, 203, 37, 21, 255},
    {"right part off the screen is black", {"-r", "100", "50", "-o", "600", "0"}, 0x101, 600, 0, 100, 50, 255},
    {"left and top parts off the screen", {"-r", "64", "32", "-o", "-20", "470"}, 0x101, -20, 470, 64, 32, 255},
    {"only the screen's last column and top row", {"-r", "1", "1", "-o", "639", "479"}, 0x101, 639, 479, 1, 1, 255},
    {"one column reaches the screen", {"-r", "100", "3", "-o", "-99", "0"}, 0x101, -99, 0, 100, 3, 255},
    {"an offset without a size keeps the screen's size", {"-o", "10", "20"}, 0x101, 10, 20, 640, 480, 255},
    {"alpha keeps the low 8 bits", {"-a", "300"}, 0x101, 0, 0, 640, 480, 44},
    {"negative alpha", {"-a", "-1", "-r", "8", "8"}, 0x101, 0, 0, 8, 8, 255},
    {"the last of repeated options counts", {"-a", "3", "-a", "9", "-r", "5", "5", "-r", "7", "4"}, 0x101, 0, 0, 7, 4, 9},
    {"the current mode is kept: 320 x 200", {}, 0x13, 0, 0, 320, 200, 255},
    {"a 800 x 600 screen, window at the far corner", {"-r", "50", "40", "-o", "780", "590"}, 0x103, 780, 590, 50, 40, 128},
};

TEST_F(SnapwinTest, CapturesTheWindowThroughThePalette) {
  for (const WindowCase& c : kWindowCases) {
    SCOPED_TRACE(c.why);
    paintPattern(c.mode);
    std::vector<std::string> args = c.args;
    // Supplies the alpha for a row that expects one other than 255 but names no -a, as the 800 x
    // 600 row does with 128. Rows with their own -a stay untouched, so their parsing is what gets
    // tested.
    if (c.alpha != 255 && std::find(args.begin(), args.end(), "-a") == args.end()) {
      args.insert(args.begin(), {"-a", std::to_string(c.alpha)});
    }
    args.push_back("shot.6tv");
    ProgramRun run = snapwin(args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    Capture cap = readCapture(file("shot.6tv"));
    // A failed ASSERT leaves the whole test, so the remaining rows are not run; the EXPECT checks
    // let the loop go on.
    ASSERT_TRUE(cap.ok);
    EXPECT_EQ(cap.width, c.width);
    EXPECT_EQ(cap.height, c.height);
    EXPECT_EQ(cap.format, "IMG_RGBA8RUN");
    // The header's offset is 0 whatever the window's place.
    EXPECT_EQ(cap.xoff, 0);
    EXPECT_EQ(cap.yoff, 0);
    expectMatchesScreen(cap, c.winX, c.winY, c.alpha);
    // The capture must leave the screen in the mode it found.
    EXPECT_EQ(screenMode(screen()), c.mode);
  }
}

TEST_F(SnapwinTest, StoresSixByteRunsWithTitleAndDate) {
  paintPattern();
  // Two colours in long runs: the file is far smaller than its pixels.
  VideoScreen* s = screen();
  // Overwrites the pixels only; each row becomes 320 pixels of colour 1, then 320 of colour 2.
  for (int32_t i = 0; i < 640 * 480; ++i) s->memory[i] = i % 640 < 320 ? 1 : 2;
  ProgramRun run = snapwin({"plain.6tv"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  Capture cap = readCapture(file("plain.6tv"));
  ASSERT_TRUE(cap.ok);
  expectMatchesScreen(cap, 0, 0, 255);
  EXPECT_EQ(cap.title, "Tavelle V3.20 -- snapwin output");
  // The 16-bit date text: hours padded with a blank, no new line.
  EXPECT_TRUE(std::regex_match(cap.date, std::regex("[A-Z][a-z]{2} [ 0-9][0-9] [ 0-9][0-9]:[0-9]{2}:[0-9]{2} [0-9]{4}")))
      << cap.date;
  std::string bytes = readFile(file("plain.6tv"));
  ASSERT_GE(bytes.size(), size_t{kKexHeaderBytes});
  EXPECT_EQ(bytes[kex_at::format], KEXIMG_6LHRUN);
  // Each row holds whole runs of 6 bytes; none of them covers 640 pixels at once
  // because the colours change at column 320.
  EXPECT_EQ((bytes.size() - kKexHeaderBytes) % 6, 0u);
  // Two runs a row at most: 480 x 2 x 6 = 5760 bytes, against 1228800 for the same pixels at 4
  // bytes each.
  EXPECT_LE(bytes.size() - kKexHeaderBytes, size_t{480} * 2 * 6);

  run = snapwin({"-T", "corner of the screen", "-r", "4", "4", "titled.6tv"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(readCapture(file("titled.6tv")).title, "corner of the screen");
}

TEST_F(SnapwinTest, CapturesWhatTheRendererDrew) {
  for (const char* scene : {"tiny_half.pac", "flat_depth.pac"}) {
    SCOPED_TRACE(scene);
    screen();  // a fresh screen file
    ProgramRun drawn = runProgram(POLYSCAN_PATH, {"-D", "-E", std::string(EXAMPLES_DIR) + "/" + scene}, options());
    ASSERT_EQ(drawn.exitCode, 0) << drawn.err;
    ProgramRun run = snapwin({"-a", "200", "-r", "300", "200", "-o", "150", "40", "scene.6tv"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    Capture cap = readCapture(file("scene.6tv"));
    ASSERT_TRUE(cap.ok);
    expectMatchesScreen(cap, 150, 40, 200);
    // The picture is there: the window holds more than one colour.
    int others = 0;
    // Compares three bytes of each pixel with the first pixel's; alpha is left out because it is
    // the same throughout.
    for (size_t i = 4; i < cap.rgba.size(); i += 4) others += std::memcmp(&cap.rgba[i], &cap.rgba[0], 3) != 0;
    EXPECT_GT(others, 0);
    if (std::string(scene) == "tiny_half.pac") {
      // Inside the red square: the 3-3-2 palette's red, 63 widened to 252.
      const uint8_t* p = cap.at(150, 99);
      EXPECT_EQ(std::vector<int>(p, p + 4), (std::vector<int>{252, 0, 0, 200}));
    }
    // Closed and removed so that the next scene starts on a new screen file, not on this scene's
    // picture.
    closeVideoScreen();
    std::remove(screenPath_.c_str());
  }
}

TEST_F(SnapwinTest, WindowOffTheScreenWritesNothing) {
  // Each window misses by the smallest step or more: column 640 is one past the last, and a width
  // of 100 at -100 ends just before column 0, where -99 would still show one column.
  const std::vector<std::vector<std::string>> cases = {
      {"-o", "700", "0"},
      {"-o", "640", "0"},
      {"-o", "0", "480"},
      {"-r", "100", "10", "-o", "-100", "0"},
      {"-r", "5", "10", "-o", "0", "-10"},
  };
  paintPattern();
  for (const auto& args : cases) {
    SCOPED_TRACE(args[1] + " " + args.back());
    std::vector<std::string> all = args;
    all.push_back("off.6tv");
    ProgramRun run = snapwin(all);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "snapwin: WARNING Specified window off screen\n");
    EXPECT_FALSE(exists("off.6tv"));
  }
}

TEST_F(SnapwinTest, StampsBeginAndEnd) {
  paintPattern();
  RunOptions o = options();
  o.env.push_back({"STAMP", "stdout"});
  // The second window starts at column 900, off the screen, so both stamps are required even when
  // nothing is captured.
  const std::vector<std::vector<std::string>> runs = {{"stamped.6tv"}, {"-o", "900", "0", "off.6tv"}};
  for (const auto& args : runs) {
    SCOPED_TRACE(args.back());
    ProgramRun run = snapwin(args, o);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(std::regex_search(run.out, std::regex(" secs: +[0-9]+ curr, +[0-9]+ high,  snapwin begin\n")))
        << run.out;
    EXPECT_NE(run.out.find("snapwin end\n"), std::string::npos) << run.out;
  }
}

// Starts snapwin without waiting for it.
pid_t startSnapwin(const std::vector<std::string>& args, const RunOptions& o) {
  std::vector<std::string> envStore;
  for (char** e = environ; *e != nullptr; ++e) envStore.push_back(*e);
  for (const auto& kv : o.env) envStore.push_back(kv.first + "=" + kv.second);
  // envp and argv hold pointers into the strings of the stores, so each store must be complete
  // before its pointers are taken: a later push_back could move the strings.
  std::vector<char*> envp;
  for (auto& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argStore{SNAPWIN_PATH};
  argStore.insert(argStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // Changes directory in the child only; the relative output name then lands in the test's
  // directory.
  posix_spawn_file_actions_addchdir_np(&actions, o.workDir.c_str());
  pid_t pid = -1;
  if (posix_spawn(&pid, SNAPWIN_PATH, &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

TEST_F(SnapwinTest, KeyboardBreakEndsWithNineAndLeavesNoFile) {
  paintPattern();
  closeVideoScreen();
  // A window of 16000 x 32767 pixels takes seconds; the break comes once the
  // output exists, so the handler is in place.
  pid_t pid = startSnapwin({"-r", "16000", "32767", "long.6tv"}, options());
  // Must stop the test here: startSnapwin returns -1 on failure, and kill with -1 would signal
  // every process it may reach.
  ASSERT_GT(pid, 0);
  // The capture is written under a hidden temporary name beside its own.
  auto writing = [&] {
    for (const std::string& name : dir_.entries())
      if (name.starts_with(".long.6tv.tmp.")) return true;
    return false;
  };
  // Polls for at most 2000 x 5 ms, about 10 seconds, and stops as soon as the temporary file
  // appears.
  for (int i = 0; i < 2000 && !writing(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(writing());
  EXPECT_FALSE(exists("long.6tv"));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  kill(pid, SIGINT);
  int status = 0;
  waitpid(pid, &status, 0);
  // Separates an exit through the program's own handling from death by SIGINT, which has no exit
  // status to compare with 9.
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 9);
  EXPECT_FALSE(exists("long.6tv"));
  EXPECT_FALSE(writing());
}

// Runs snapwin on a terminal with keys already typed; the exit code.
int runOnTerminalWithKeys(const std::vector<std::string>& args, const RunOptions& o) {
  std::vector<std::string> argStore{SNAPWIN_PATH};
  argStore.insert(argStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  int master = -1;
  // The child gets the new terminal as its standard input, output and error; the parent keeps the
  // master end.
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return -2;
  if (pid == 0) {
    for (const auto& kv : o.env) setenv(kv.first.c_str(), kv.second.c_str(), 1);
    for (const auto& u : o.unset) unsetenv(u.c_str());
    if (chdir(o.workDir.c_str()) != 0) _exit(127);
    execv(SNAPWIN_PATH, argv.data());
    // Reached only if execv fails; _exit keeps the forked copy from running the test program's
    // exit handlers.
    _exit(127);
  }
  (void)!write(master, "qqqq", 4);
  // Output is read until the child's end closes, before waitpid: a child blocked on a full
  // terminal buffer would never exit. On Linux that end shows as a read error, which also stops
  // the loop.
  char drain[256];
  while (read(master, drain, sizeof drain) > 0) {
  }
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  // -1 for a child ended by a signal, -2 above for a failed fork; neither can pass for the 0 the
  // caller expects.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(SnapwinTest, KeyPressesDoNotStopTheCapture) {
  paintPattern();
  closeVideoScreen();
  EXPECT_EQ(runOnTerminalWithKeys({"-r", "600", "400", "keys.6tv"}, options()), 0);
  Capture cap = readCapture(file("keys.6tv"));
  expectMatchesScreen(cap, 0, 0, 255);
}

}  // namespace
