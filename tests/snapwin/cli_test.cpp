/*
 * Runs snapwin as a child process and checks its exit codes, its messages and the captures it
 * writes. A typical test paints the shared screen file, runs the program on it, then reads the
 * capture back and compares it with that same screen file. Painting has to come before the run,
 * since the file is the program's only source of pixels. Bad arguments, displays and outputs are
 * driven from tables, which differ in how strictly they match the messages.
 */
#include <sys/stat.h>

#include "snapwin_fixture.h"

namespace {

struct CliCase {
  const char* why;
  std::vector<std::string> args;
  int exitCode;
  std::string err;  // all of standard error
};

// Must stay above kCliCases: objects at this scope are initialised in order, and the table copies
// this string and appends it to its messages.
const std::string kUsage = kUsageText;

// An option that runs out of arguments is named before the usage text. In "-r 100 out.6tv" the
// name is consumed as the second value, so no option is short of values and only the usage text
// appears.
const CliCase kCliCases[] = {
    {"no arguments", {}, 90, kUsage},
    {"options without an output name", {"-a", "7"}, 90, kUsage},
    {"a value missing", {"-r", "100"}, 90, "snapwin: '-r' more values expected\n" + kUsage},
    {"the name taken as a value", {"-r", "100", "out.6tv"}, 90, kUsage},
    {"-a without its value", {"out.6tv", "-a"}, 90, "snapwin: '-a' more values expected\n" + kUsage},
    {"-o with one value", {"-o", "5"}, 90, "snapwin: '-o' more values expected\n" + kUsage},
    {"-T without its title", {"-T"}, 90, "snapwin: '-T' more values expected\n" + kUsage},
    {"unknown option", {"-q", "out.6tv"}, 90, "snapwin: '-q' unknown option\n" + kUsage},
    {"unknown option after the name", {"out.6tv", "-Z"}, 90, "snapwin: '-Z' unknown option\n" + kUsage},
    {"two output names", {"one.6tv", "two.6tv"}, 90, kUsage},
};

TEST_F(SnapwinTest, BadArgumentsPrintTheUsageText) {
  paintPattern();
  for (const CliCase& c : kCliCases) {
    SCOPED_TRACE(c.why);
    ProgramRun run = snapwin(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
    // Covers each output name used in the table, so a row that wrote its file before rejecting the
    // arguments would fail here.
    for (const char* name : {"out.6tv", "one.6tv", "two.6tv"}) EXPECT_FALSE(exists(name)) << name;
  }
}

TEST_F(SnapwinTest, VersionBannerNamesTheDisplay) {
  ProgramRun run = snapwin({"--", "out.6tv"});
  EXPECT_EQ(run.exitCode, 90);
  // Searching backwards from position 0 can match only at the very start, which makes this a
  // prefix test.
  EXPECT_EQ(run.err.rfind("snapwin\n\tTavelle V3.20 ", 0), 0u) << run.err;
  EXPECT_NE(run.err.find("\n\tVESA SVGA\n"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.substr(run.err.size() - kUsage.size()), kUsage);
  EXPECT_FALSE(exists("out.6tv"));
}

TEST_F(SnapwinTest, MessagesFollowTheErrorSetting) {
  RunOptions o = options();
  // options() lists ERROR among the variables to unset, yet this entry still reaches the program,
  // because added variables are appended after the inherited ones are filtered.
  o.env.push_back({"ERROR", "STDOUT"});
  ProgramRun run = snapwin({}, o);
  EXPECT_EQ(run.exitCode, 90);
  EXPECT_EQ(run.out, kUsage);
  EXPECT_EQ(run.err, "");
}

TEST_F(SnapwinTest, ArgumentFilesAreExpanded) {
  paintPattern();
  writeFile(file("args"), "-a 7\n-r 3 2 -o 1 1\nfromfile.6tv\n");
  ProgramRun run = snapwin({"-@", "args"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  Capture cap = readCapture(file("fromfile.6tv"));
  // The size is asserted separately because expectMatchesScreen walks the capture's own width and
  // height, so a capture of the wrong size could still match.
  ASSERT_EQ(cap.width, 3);
  ASSERT_EQ(cap.height, 2);
  expectMatchesScreen(cap, 1, 1, 7);
}

TEST_F(SnapwinTest, DisplayThatCannotOpenEndsWith92) {
  writeFile(file("not-a-screen"), "just text\n");
  struct DisplayCase {
    const char* why;
    std::vector<std::pair<std::string, std::string>> env;
    // A fragment looked for anywhere in standard error; the program's own closing line is checked
    // separately as the ending.
    const char* libraryMessage;
  };
  const DisplayCase cases[] = {
      {"garbled WINDOW_REND", {{"WINDOW_REND", "wide"}}, "attachDisplay: WINDOW_REND value garbled\n"},
      {"unsupported resolution", {{"WINDOW_REND", "641 480"}}, "attachDisplay: 641 x 480 resolution - not supported\n"},
      {"no screen file", {{"TAVELLE_SCREEN", file("not-a-screen")}}, "is not a screen file"},
  };
  for (const DisplayCase& c : cases) {
    SCOPED_TRACE(c.why);
    RunOptions o = options();
    for (const auto& kv : c.env) {
      // options() already sets TAVELLE_SCREEN. Without removing it first, the child would get two
      // entries of that name and might read the wrong one.
      std::erase_if(o.env, [&](const auto& e) { return e.first == kv.first; });
      o.env.push_back(kv);
    }
    ProgramRun run = snapwin({"shot.6tv"}, o);
    EXPECT_EQ(run.exitCode, 92);
    EXPECT_NE(run.err.find(c.libraryMessage), std::string::npos) << run.err;
    EXPECT_TRUE(run.err.ends_with("snapwin: Error opening display\n")) << run.err;
    EXPECT_FALSE(exists("shot.6tv"));
  }
  // A file refused as a screen must not be modified by the attempt to open it.
  EXPECT_EQ(readFile(file("not-a-screen")), "just text\n");
}

TEST_F(SnapwinTest, WindowModeSetsTheVideoMode) {
  paintPattern(0x13);
  RunOptions o = options();
  o.env.push_back({"WINDOW_REND", "800 600"});
  ProgramRun run = snapwin({"-r", "4", "4", "mode.6tv"}, o);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The pattern was painted in mode 0x13, so finding 0x103 here shows that the run itself changed
  // the mode in the shared file.
  EXPECT_EQ(screenMode(screen()), 0x103);
  Capture cap = readCapture(file("mode.6tv"));
  expectMatchesScreen(cap, 0, 0, 255);
}

struct FailureCase {
  const char* why;
  std::vector<std::string> args;
  int exitCode;
  // Only the start of standard error; further lines may follow it.
  const char* message;
};

TEST_F(SnapwinTest, OutputFailuresEndWithTheirCodes) {
  paintPattern();
  // The sizes sit on different limits. 32768 is one more than a signed 16-bit value holds, while
  // 16384 passes that check and fails later, as 16384 * 4 = 65536 bytes is over 65500.
  const FailureCase cases[] = {
      {"output directory missing",
       {"nowhere/shot.6tv"},
       11,
       "creatKEXImage: Error opening 'nowhere/shot.6tv'\ncreatKEXImage: No such file or directory\n"},
      {"width beyond 16 bits", {"-r", "40000", "10", "shot.6tv"}, 14,
       "KEXprepWriteImage: Error image size (40000) (10) does not fit\n"},
      {"height beyond 16 bits", {"-r", "10", "32768", "shot.6tv"}, 14,
       "KEXprepWriteImage: Error image size (10) (32768) does not fit\n"},
      {"row buffer beyond the 16-bit limit", {"-r", "16384", "2", "shot.6tv"}, 1,
       "getLBytes: 65536 byte buffer exceeds 65500 byte maximum!\n"},
      {"device that takes no data", {"/dev/full"}, 14, "KEXputHeader: Error writing header\n"},
      {"empty window", {"-r", "0", "10", "shot.6tv"}, 91, "clipScreen: Negative values in display specification\n"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.why);
    ProgramRun run = snapwin(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << run.err;
    // No half-written image is left behind.
    EXPECT_FALSE(exists("shot.6tv"));
  }
  // Cleaning up after a failed write must not remove the device or put a regular file in its
  // place.
  struct stat info{};
  ASSERT_EQ(stat("/dev/full", &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
  // A capture that fails leaves an earlier one as it was, and nothing beside it.
  writeFile(file("shot.6tv"), "an earlier capture");
  // Listed once the earlier capture exists, so any extra file left by the failing run shows up as
  // a difference.
  const std::vector<std::string> before = dir_.entries();
  const ProgramRun run = snapwin({"-r", "40000", "10", "shot.6tv"});
  EXPECT_EQ(run.exitCode, 14);
  EXPECT_EQ(readFile(file("shot.6tv")), "an earlier capture");
  EXPECT_EQ(dir_.entries(), before);
}

TEST_F(SnapwinTest, WidestRowBufferStillCaptures) {
  paintPattern();
  // 16375 rgba8 pixels are the most a 65,500-byte buffer holds.
  ProgramRun run = snapwin({"-r", "16375", "2", "-o", "-8000", "0", "wide.6tv"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  Capture cap = readCapture(file("wide.6tv"));
  // The window starts 8000 columns left of the screen, so capture columns 0 to 7999 must be black
  // with alpha 255, and screen column 0 lands in capture column 8000.
  expectMatchesScreen(cap, -8000, 0, 255);
}

}  // namespace

namespace {
TEST_F(SnapwinTest, ADashAloneIsTheOutputName) {
  paintPattern();
  // A lone dash is neither an option nor standard output here: the capture goes to a file of that
  // name in the working directory.
  ProgramRun run = snapwin({"-r", "2", "2", "-"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  expectMatchesScreen(readCapture(file("-")), 0, 0, 255);
}
}  // namespace
