// The renderer run as a program: usage, banner, option and argument errors.
#include <gtest/gtest.h>

#include "tests/runtime/test_support.h"
#include "tests/support/run_program.h"

namespace {

// Runs the renderer as a separate process and checks its exit code and the text on each output
// stream. The cases stop before a picture is drawn: at a usage error, the banner, an argument file
// or the opening of the message file. Most go through a fixture that removes ERROR and STAMP from
// the environment, since those settings redirect messages and add lines; the tests of the settings
// themselves call runProgram directly. This text must match the program's usage output to the
// byte.
const std::string kUsage =
    "Usage:   polyscan [options] inPacFile [outImgFile]\n"
    "options: [-Q] [-R] [-FVX] [-M match] [-f (NULL|NHNV|AHNV|AHSV|0|1|2|3|4)]\n"
    "         [-r xRes yRes] [-o xOff yOff] [-k shrink] [-d] [-D] [-p nLines]\n"
    "         [-T title] [-E]\n";

class PolyscanCli : public testing::Test {
 protected:
  // opts is taken by value, so the additions to unset do not reach the caller's copy.
  ProgramRun run(const std::vector<std::string>& args, RunOptions opts = {}) {
    opts.unset.push_back("ERROR");
    opts.unset.push_back("STAMP");
    return runProgram(POLYSCAN_PATH, args, opts);
  }
  TempDir dir_;
};

// firstMessage is empty where the program prints the usage text with no message before it.
struct UsageCase {
  std::vector<std::string> args;
  std::string firstMessage;  // before the usage text
  const char* why;
};

TEST_F(PolyscanCli, UsageErrorsExitNinety) {
  const UsageCase cases[] = {
      {{}, "", "no arguments"},
      {{"-Q", "-R", "-d"}, "", "only options"},
      {{"a.pac", "b.6tv", "c"}, "", "three positional arguments"},
      {{"a.pac", "-r", "5"}, "polyscan: '-r' more values expected\n", "one value of two"},
      {{"a.pac", "-M"}, "polyscan: '-M' more values expected\n", "missing match string"},
      {{"a.pac", "-f", "ahsv"}, "polyscan: Unknown filtertype 'ahsv'\n", "names are case-sensitive"},
      {{"a.pac", "-Z"}, "polyscan: '-Z' unknown option\n", "unknown letter"},
      {{"a.pac", "-zzz"}, "polyscan: '-zzz' unknown option\n", "the whole argument is named"},
      {{"a.pac", "-@"}, "polyscan: '-@' more values expected\n", "-@ without a file"},
      {{"-@", "/nonexistent/args"}, "polyscan: file /nonexistent/args not found\n",
       "missing argument file"},
      {{"a.pac", "-r", "70000", "10"}, "polyscan: '-r' value '70000' out of range\n",
       "window sizes are 16-bit"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    ProgramRun r = run(c.args);
    EXPECT_EQ(r.exitCode, 90);
    // Equality of the whole stream, so a second message or a repeated usage text would fail too.
    EXPECT_EQ(r.err, c.firstMessage + kUsage);
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(PolyscanCli, BannerWinsOverEverythingAfterIt) {
  // In the second list -r takes its two numbers before --version is met; the three names after it
  // would be a usage error of their own if parsing went on.
  for (const auto& args : {std::vector<std::string>{"--"},
                           std::vector<std::string>{"-r", "1", "1", "--version", "x", "y", "z"}}) {
    ProgramRun r = run(args);
    EXPECT_EQ(r.exitCode, 90);
    // Only the start is fixed here, because the text after the bracket is not pinned down by this
    // test.
    EXPECT_EQ(r.err.rfind("polyscan\n\tTavelle V3.27 (", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("\tVESA SVGA\n"), std::string::npos) << "the display name";
    EXPECT_NE(r.err.find(kUsage), std::string::npos);
  }
}

TEST_F(PolyscanCli, MessagesFollowTheErrorSetting) {
  std::string log = dir_.file("log.txt");
  RunOptions opts;
  opts.env = {{"ERROR", log}};
  ProgramRun r = runProgram(POLYSCAN_PATH, {}, opts);
  EXPECT_EQ(r.exitCode, 90);
  // The log replaces standard error rather than copying it.
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(readFile(log), kUsage);

  opts.env = {{"ERROR", "STDOUT"}};
  r = runProgram(POLYSCAN_PATH, {}, opts);
  EXPECT_EQ(r.out, kUsage);
}

TEST_F(PolyscanCli, UnopenableErrorFileExitsOne) {
  RunOptions opts;
  opts.env = {{"ERROR", "/nonexistent/dir/log"}};
  ProgramRun r = runProgram(POLYSCAN_PATH, {}, opts);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "Error: Can't open error file '/nonexistent/dir/log' for output!\n");
}

TEST_F(PolyscanCli, ArgumentFilesFeedTheOptionParser) {
  // The first line has to be skipped as a comment, and the quotes must keep the two words together
  // as one value, as the message below shows.
  writeFile(dir_.file("opts"), "# renderer options\n-f \"bogus name\"\n");
  ProgramRun r = run({"scene.pac", "-@", dir_.file("opts")});
  EXPECT_EQ(r.exitCode, 90);
  EXPECT_EQ(r.err, "polyscan: Unknown filtertype 'bogus name'\n" + kUsage);
}

TEST_F(PolyscanCli, UnreadableArgumentFileExitsThirteen) {
  // A directory exists but cannot be read as a file, so this takes the read-error path with code
  // 13 instead of the "not found" usage error with code 90.
  ProgramRun r = run({"-@", dir_.path()});
  EXPECT_EQ(r.exitCode, 13);
  EXPECT_EQ(r.err, "getFileArgs: Error reading file " + dir_.path() + "\n");
}

TEST_F(PolyscanCli, StampsGoWhereStampSays) {
  RunOptions opts;
  opts.env = {{"STAMP", "stdout"}};
  ProgramRun r = runProgram(POLYSCAN_PATH, {}, opts);
  EXPECT_EQ(r.exitCode, 90);
  // Times and memory figures vary between runs, so only fixed pieces of the stamp are searched
  // for.
  EXPECT_NE(r.out.find(" secs: "), std::string::npos);
  EXPECT_NE(r.out.find(" high,  polyscan begin\n"), std::string::npos) << r.out;
}

}  // namespace
