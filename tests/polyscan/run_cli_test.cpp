// The renderer run as a program past its options: display settling and
// input errors, each on a screen of its own.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/runtime/test_support.h"
#include "tests/support/run_program.h"

namespace {

// The TempDir is both the working directory of the program and the home of its screen file, so a
// relative output name such as one.6tv lands there and a test reads it back through dir_.
class PolyscanRun : public testing::Test {
 protected:
  // Standard input is /dev/null unless a test passes a terminal. The unset list keeps settings in
  // the caller's environment from changing messages or exit codes. POLYSCAN_THREADS is not in it,
  // since some tests set that variable in their own process for the child to inherit.
  ProgramRun run(const std::vector<std::string>& args, const std::string& input = "/dev/null") {
    RunOptions opts;
    opts.stdinFile = input;
    opts.env = {{"TAVELLE_SCREEN", dir_.file("screen")}};
    opts.unset = {"ERROR", "STAMP", "WINDOW_REND", "PRMSPATH"};
    opts.workDir = dir_.path();
    return runProgram(POLYSCAN_PATH, args, opts);
  }
  TempDir dir_;
};

TEST_F(PolyscanRun, MissingInputExits34) {
  ProgramRun r = run({"-D", "-E", "missing.pac"});
  EXPECT_EQ(r.exitCode, 34);
  EXPECT_EQ(r.err, "openFD: Cannot open file 'missing.pac'\n");
}

TEST_F(PolyscanRun, WindowOffTheScreenIsAWarning) {
  ProgramRun r = run({"-D", "-E", "-o", "5000", "5000", "missing.pac"});
  EXPECT_EQ(r.exitCode, 34) << "rendering goes on to the input";
  // rfind from position 0 can match only at the start, so this tests a prefix; the input error may
  // follow the warning.
  EXPECT_EQ(r.err.rfind("polyscan: WARNING Specified window off screen\n", 0), 0u) << r.err;
}

TEST_F(PolyscanRun, EmptyWindowExits91) {
  // A width of 0 is refused as well as a negative one, and before the input is opened: the missing
  // file would have given 34.
  ProgramRun r = run({"-D", "-E", "-r", "0", "10", "missing.pac"});
  EXPECT_EQ(r.exitCode, 91);
  EXPECT_EQ(r.err.rfind("clipScreen: Negative values in display specification\n", 0), 0u) << r.err;
}

// A pseudo terminal whose keyboard already holds the given keys.
class TypedTerminal {
 public:
  // On any failure the constructor returns with ok_ still false, so a test must assert ok() before
  // use. O_NOCTTY keeps the terminal from becoming the controlling one of the test process. What
  // is written to the master side arrives at the slave as typed keys.
  explicit TypedTerminal(const char* keys) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    name_ = ptsname(master_);
    // This descriptor stays open until the destructor because localFlags needs it after the child
    // has exited.
    slave_ = open(name_.c_str(), O_RDWR | O_NOCTTY);
    ok_ = slave_ >= 0 && write(master_, keys, strlen(keys)) == static_cast<ssize_t>(strlen(keys));
  }
  ~TypedTerminal() {
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  bool ok() const { return ok_; }
  const std::string& name() const { return name_; }
  tcflag_t localFlags() const {
    // Zeroed first: if tcgetattr fails, no flag is set and the checks for ICANON and ECHO fail
    // instead of passing by chance.
    termios t{};
    tcgetattr(slave_, &t);
    return t.c_lflag;
  }

 private:
  int master_ = -1, slave_ = -1;
  bool ok_ = false;
  std::string name_;
};

TEST_F(PolyscanRun, KeyPressUnderQuitFlagExits9AndRestoresTheTerminal) {
  // Typed before the render starts; it becomes readable once the renderer
  // leaves canonical mode to poll the keyboard.
  TypedTerminal terminal("q");
  ASSERT_TRUE(terminal.ok());
  ProgramRun r = run({"-D", "-R", "-E", "-Q", EXAMPLES_DIR "/showcase.pac"}, terminal.name());
  EXPECT_EQ(r.exitCode, 9) << r.err;
  EXPECT_TRUE(terminal.localFlags() & ICANON) << "canonical mode restored";
  EXPECT_TRUE(terminal.localFlags() & ECHO) << "echo restored";
}

TEST_F(PolyscanRun, KeyPressStopsEveryBandAndExits9) {
  TypedTerminal terminal("q");
  ASSERT_TRUE(terminal.ok());
  ProgramRun r = run({"-D", "-R", "-E", "-Q", "-j", "4", EXAMPLES_DIR "/showcase.pac"}, terminal.name());
  EXPECT_EQ(r.exitCode, 9) << r.err;
  EXPECT_TRUE(terminal.localFlags() & ICANON) << "canonical mode restored";
}

// The image file without the header's date and time (26 bytes at 0x86).
std::string pictureOf(const std::string& path) {
  std::string bytes = readFile(path);
  // 0x86 + 26 is 160, so a file of 160 bytes or fewer is compared whole; erase would throw if it
  // began past the end.
  if (bytes.size() > 0x86 + 26) bytes.erase(0x86, 26);
  return bytes;
}

TEST_F(PolyscanRun, ThreadsFromTheOptionOrTheSettingGiveTheSamePicture) {
  for (const char* filter : {"NHNV", "AHSV", "4"}) {
    SCOPED_TRACE(filter);
    ProgramRun one = run({"-D", "-R", "-p", "7", "-f", filter, EXAMPLES_DIR "/showcase.pac", "one.6tv"});
    ASSERT_EQ(one.exitCode, 0) << one.err;
    ProgramRun many = run({"-D", "-R", "-p", "7", "-j", "5", "-f", filter, EXAMPLES_DIR "/showcase.pac", "many.6tv"});
    ASSERT_EQ(many.exitCode, 0) << many.err;
    EXPECT_TRUE(pictureOf(dir_.file("many.6tv")) == pictureOf(dir_.file("one.6tv")));
    EXPECT_EQ(many.err, one.err) << "the same progress lines";
  }
  // The display sink: the screen holds the same picture.
  ASSERT_EQ(run({"-D", "-E", "-f", "AHSV", EXAMPLES_DIR "/showcase.pac"}).exitCode, 0);
  const std::string screenOne = readFile(dir_.file("screen"));
  // Removed so that the second read cannot find the first run's screen and pass without a new one.
  std::remove(dir_.file("screen").c_str());
  ASSERT_EQ(run({"-D", "-E", "-j", "6", "-f", "AHSV", EXAMPLES_DIR "/showcase.pac"}).exitCode, 0);
  // Two missing or empty screens would compare equal too, so the first must hold something.
  EXPECT_FALSE(screenOne.empty());
  EXPECT_TRUE(readFile(dir_.file("screen")) == screenOne);
  // Set in the test process and removed right after the run, before any assertion can leave the
  // test, so that later runs do not inherit it.
  setenv("POLYSCAN_THREADS", "3", 1);
  ProgramRun set = run({"-D", "-R", "-f", "4", EXAMPLES_DIR "/showcase.pac", "set.6tv"});  // as the last above
  unsetenv("POLYSCAN_THREADS");
  ASSERT_EQ(set.exitCode, 0) << set.err;
  // Each round of the loop overwrote one.6tv, so it now holds the picture of the last filter, 4,
  // which is why the run above uses that filter.
  EXPECT_TRUE(pictureOf(dir_.file("set.6tv")) == pictureOf(dir_.file("one.6tv")));
}

TEST_F(PolyscanRun, BadThreadCountsAreRefused) {
  // 0 and 257 lie just outside the range 1 to 256. Exit code 90 also shows that the option is
  // refused before the missing input is opened.
  for (const char* bad : {"0", "-2", "x", "257", ""}) {
    SCOPED_TRACE(bad);
    ProgramRun r = run({"-D", "-E", "-j", bad, "missing.pac"});
    EXPECT_EQ(r.exitCode, 90);
    EXPECT_EQ(r.err.rfind(std::string("polyscan: '-j' takes a number of threads from 1 to 256, not '") + bad + "'\n", 0),
              0u)
        << r.err;
  }
  // Unlike a bad option, a bad setting only warns and falls back to one thread, so the run goes on
  // to the input and ends with 34.
  setenv("POLYSCAN_THREADS", "many", 1);
  ProgramRun r = run({"-D", "-E", "missing.pac"});
  unsetenv("POLYSCAN_THREADS");
  EXPECT_EQ(r.exitCode, 34);
  EXPECT_EQ(r.err.rfind("polyscan: POLYSCAN_THREADS 'many' is no number of threads from 1 to 256 - 1 used\n", 0), 0u)
      << r.err;
}

TEST_F(PolyscanRun, KeysWithoutTheQuitFlagDoNotStopTheRender) {
  // The newline completes the line, so the key is readable even in canonical mode, and the render
  // still has to ignore it.
  TypedTerminal terminal("q\n");
  ASSERT_TRUE(terminal.ok());
  ProgramRun r = run({"-D", "-R", "-E", EXAMPLES_DIR "/showcase.pac"}, terminal.name());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
}

}  // namespace
