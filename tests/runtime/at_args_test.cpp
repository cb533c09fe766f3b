/*
 * Checks how an argument vector is expanded: each "-@ file" pair gives way to the tokens of that
 * file, at the place where it stood. All tests but the last go through expand, which builds a
 * private argv, calls initAtArgs, copies the result and calls freeAtArgs. The ordinary tests
 * compare the copied vector, while the death tests look at the exit code and message. Code 42
 * shows that the installed usage routine ran, and 13 marks read errors, loops and nesting that is
 * too deep.
 */
#include "runtime/at_args.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <vector>

#include "runtime/exit.h"
#include "test_support.h"

namespace {

std::vector<std::string> expand(std::vector<std::string> args, const char* defaultFile = nullptr) {
  std::vector<char*> argv;
  // The pointers refer to the by-value strings in args, which must not be resized while argv is in
  // use.
  for (auto& a : args) argv.push_back(a.data());
  // The null entry is not counted: {"prog", "-@", "f"} gives four slots but an argc of 3.
  argv.push_back(nullptr);
  int argc = static_cast<int>(args.size());
  char** v = argv.data();
  initAtArgs(&argc, &v, "tester", defaultFile);
  // The strings are copied before freeAtArgs, because v may then point at storage that the call
  // releases.
  std::vector<std::string> out(v, v + argc);
  EXPECT_EQ(v[argc], nullptr) << "the vector ends in a null entry";
  freeAtArgs();
  return out;
}

using Args = std::vector<std::string>;

TEST(AtArgs, ExpandsAFileInPlace) {
  TempDir dir;
  writeFile(dir.file("a.args"), "-a 1 # a comment\n\"two words\"\n");
  EXPECT_EQ(expand({"prog", "-@", dir.file("a.args"), "x"}),
            (Args{"prog", "-a", "1", "two words", "x"}));
}

struct TokenCase {
  const char* contents;
  Args want;
  const char* why;
};

TEST(AtArgs, TokenizesFiles) {
  // Runs of separators collapse, so \r\n between r and s yields no empty argument; only a quoted
  // "" does. The escape \x1a ends before q because q is not a hex digit.
  const TokenCase cases[] = {
      {"", {}, "an empty file adds nothing"},
      {"#only a comment\nkept", {"kept"}, "a # line comments out that line only"},
      {"a#b \"c d\"e", {"a#b", "c d", "e"}, "# inside a token is ordinary; quote ends at quote"},
      {"\"\" x", {"", "x"}, "empty quotes give an empty argument"},
      {"\"unclosed text", {"unclosed text"}, "a quote runs to the end of the file"},
      {"p\x1aq\tr\r\ns\vt\fu", {"p", "q", "r", "s", "t", "u"}, "Ctrl-Z and all white space separate"},
      {"mid\"quote", {"mid\"quote"}, "a quote inside a token is ordinary"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    TempDir dir;
    writeFile(dir.file("t.args"), c.contents);
    // The program name stays in front, so the empty file must give exactly {"prog"}.
    Args want{"prog"};
    want.insert(want.end(), c.want.begin(), c.want.end());
    EXPECT_EQ(expand({"prog", "-@", dir.file("t.args")}), want);
  }
}

TEST(AtArgs, ZeroBytesInsideAFileSeparate) {
  TempDir dir;
  // The explicit length 3 keeps the zero byte; construction from a plain C string would stop after
  // n.
  writeFile(dir.file("z.args"), std::string("n\0m", 3));
  EXPECT_EQ(expand({"prog", "-@", dir.file("z.args")}), (Args{"prog", "n", "m"}));
}

TEST(AtArgs, NestedFilesAndDefaultFileComeFirst) {
  TempDir dir;
  writeFile(dir.file("inner"), "i1 i2");
  writeFile(dir.file("outer"), "o1 -@ " + dir.file("inner") + " o2");
  writeFile(dir.file("default"), "d1");
  // Tokens of the default file go right after the program name, before c1. The inner file's i1 and
  // i2 land between o1 and o2, where its -@ pair stood.
  EXPECT_EQ(expand({"prog", "c1", "-@", dir.file("outer")}, dir.file("default").c_str()),
            (Args{"prog", "d1", "c1", "o1", "i1", "i2", "o2"}));
  EXPECT_EQ(expand({"prog", "c1"}, dir.file("missing").c_str()), (Args{"prog", "c1"}))
      << "a missing default file is skipped";
}

TEST(AtArgs, ManyArgumentsGrowTheVector) {
  TempDir dir;
  std::string many;
  Args want{"prog"};
  // Three arguments go in and 301 come out, so the vector must grow far past its first size.
  for (int i = 0; i < 300; ++i) {
    many += "w" + std::to_string(i) + " ";
    want.push_back("w" + std::to_string(i));
  }
  writeFile(dir.file("many"), many);
  EXPECT_EQ(expand({"prog", "-@", dir.file("many")}), want);
}

TEST(AtArgs, EmptyFileLeavesNoDescriptorOpen) {
  TempDir dir;
  writeFile(dir.file("empty"), "");
  // POSIX open returns the lowest free descriptor number. If expand left the empty file open, that
  // file would hold this number and the second open would get a higher one.
  int before = open("/dev/null", O_RDONLY);
  close(before);
  expand({"prog", "-@", dir.file("empty")});
  int after = open("/dev/null", O_RDONLY);
  close(after);
  EXPECT_EQ(before, after);
}

// Inside a file a dangling -@ is only reported and the run goes on with a; on the command line the
// same mistake calls the usage routine.
TEST(AtArgs, AtSignLastInAFileIsReportedAndIgnored) {
  CapturedMessages messages;
  writeFile(messages.dir().file("f"), "a -@");
  EXPECT_EQ(expand({"prog", "-@", messages.dir().file("f")}), (Args{"prog", "a"}));
  EXPECT_EQ(messages.text(), "getFileArgs: -@ argument with no filename!\n");
}

// The exit code 42 is used by no other path tested here, so seeing it proves that the usage
// routine was called.
void exitWith42() { ourExit(42); }

TEST(AtArgsDeathTest, MissingRequiredFileCallsUsage) {
  EXPECT_EXIT(
      {
        setUsageRoutine(exitWith42);
        expand({"prog", "-@", "/nonexistent/args"});
      },
      testing::ExitedWithCode(42), "tester: file /nonexistent/args not found");
}

TEST(AtArgsDeathTest, AtSignLastOnTheCommandLineCallsUsage) {
  EXPECT_EXIT(
      {
        setUsageRoutine(exitWith42);
        expand({"prog", "x", "-@"});
      },
      testing::ExitedWithCode(42), "tester: '-@' more values expected");
}

TEST(AtArgsDeathTest, UnreadableFileExitsWith13) {
  // A directory opens but cannot be read.
  EXPECT_EXIT(expand({"prog", "-@", "/tmp"}), testing::ExitedWithCode(13),
              "getFileArgs: Error reading file /tmp");
}

TEST(AtArgsDeathTest, FileLoopsExitWith13) {
  TempDir dir;
  writeFile(dir.file("self.txt"), "-@ " + dir.file("self.txt"));
  EXPECT_EXIT(expand({"prog", "-@", dir.file("self.txt")}), testing::ExitedWithCode(13),
              "getFileArgs: argument file .*self.txt includes itself");
  // A loop through two files: a is still being read when b names it again, so the message names a,
  // not b.
  writeFile(dir.file("a"), "x -@ " + dir.file("b"));
  writeFile(dir.file("b"), "y -@ " + dir.file("a"));
  EXPECT_EXIT(expand({"prog", "-@", dir.file("a")}), testing::ExitedWithCode(13),
              "getFileArgs: argument file .*/a includes itself");
}

TEST(AtArgsDeathTest, NestingIsLimited) {
  TempDir dir;
  // f0 names f1, ... f15 names f16: sixteen files deep is accepted, seventeen is not.
  auto chain = [&](int files) {
    for (int i = 0; i < files; ++i) {
      // With files = 3 this writes f0 naming f1, f1 naming f2, and f2 with only the token a2,
      // which ends the chain.
      std::string next = i + 1 < files ? " -@ " + dir.file("f" + std::to_string(i + 1)) : "";
      writeFile(dir.file("f" + std::to_string(i)), "a" + std::to_string(i) + next);
    }
  };
  chain(16);
  // Sixteen files give one token each, a0 to a15, and the program name makes 17.
  EXPECT_EQ(expand({"prog", "-@", dir.file("f0")}).size(), 17u);
  // The files are rewritten, so f15 now names f16 as well and the chain is one file too deep.
  chain(17);
  EXPECT_EXIT(expand({"prog", "-@", dir.file("f0")}), testing::ExitedWithCode(13),
              "getFileArgs: argument file .*f16 nested more than 16 deep");
}

// Loop detection may count only files still being read, not every file seen before: inner is read
// twice through outer and once from the command line.
TEST(AtArgs, TheSameFileTwiceSideBySideIsNoLoop) {
  TempDir dir;
  writeFile(dir.file("inner"), "i");
  writeFile(dir.file("outer"), "-@ " + dir.file("inner") + " -@ " + dir.file("inner"));
  EXPECT_EQ(expand({"prog", "-@", dir.file("outer"), "-@", dir.file("inner")}),
            (Args{"prog", "i", "i", "i"}));
}

TEST(AtArgs, ProgramAndArgv0Names) {
  std::string a0 = "/usr/bin/prog";
  char* argv[] = {a0.data(), nullptr};
  int argc = 1;
  char** v = argv;
  initAtArgs(&argc, &v, "tester", nullptr);
  // The first name is the one passed to initAtArgs, the second is argv[0] with its directory kept.
  // Both are read before freeAtArgs.
  EXPECT_STREQ(getPgmName(), "tester");
  EXPECT_STREQ(getArgv0Name(), "/usr/bin/prog");
  freeAtArgs();
}

}  // namespace
