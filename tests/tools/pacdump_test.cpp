/*
 * Runs pacdump as a child process on small packet files and compares its exit code, listing and
 * messages with fixed text. Tests write their files through the fixture and run the tool in the
 * same directory. runPacdump feeds standard input through a pipe and collects both output streams
 * in files, which it reads once the child has ended. The expected offsets follow from an 8-byte
 * packet header and bodies padded to an even length.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/scene/stream_test_support.h"

namespace {

struct Outcome {
  int exitCode = -1;  // -2: killed (a crash or the time limit)
  std::string out;
  std::string err;
};

// Runs pacdump with args; stdin is a pipe fed with input. The child gets ten
// seconds before it counts as hung.
Outcome runPacdump(const std::vector<std::string>& args, const std::string& input, const std::string& dir) {
  TempDir scratch;
  // Files take the output because the parent reads nothing until the child ends: with pipes, a
  // full one would stall both sides.
  std::string outPath = scratch.file("out"), errPath = scratch.file("err");
  int in[2];
  if (::pipe(in) != 0) return {};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::close(in[0]);
    ::close(in[1]);
    int o = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int e = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(o, 1);
    ::dup2(e, 2);
    // 120 and 121 mark a failed chdir or execv; they differ from the codes 0, 2, 3 and 4 that the
    // tests expect.
    if (::chdir(dir.c_str()) != 0) ::_exit(120);
    ::unsetenv("ERROR");
    ::alarm(10);
    std::vector<char*> argv{const_cast<char*>(PACDUMP_PATH)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(PACDUMP_PATH, argv.data());
    ::_exit(121);
  }
  ::close(in[0]);
  signal(SIGPIPE, SIG_IGN);  // the tool may stop reading early
  size_t done = 0;
  // A pipe may take only part of the input per write, so the loop goes on from done; a failed
  // write just ends the feeding. Closing the write end afterwards gives the tool its end of file.
  while (done < input.size()) {
    ssize_t n = ::write(in[1], input.data() + done, input.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(in[1]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  Outcome r;
  // The alarm outlives execv and its SIGALRM ends the child by signal, so WIFEXITED is false and a
  // hang gives -2.
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -2;
  r.out = readFile(outPath);
  r.err = readFile(errPath);
  return r;
}

class PacdumpTest : public testing::Test {
 protected:
  // The tool runs in the directory write() fills, so tests pass bare names and the listing shows
  // no path that changes per run.
  Outcome run(const std::vector<std::string>& args, const std::string& input = "") {
    return runPacdump(args, input, dir_.path());
  }
  void write(const std::string& name, const std::string& bytes) { writeFile(dir_.file(name), bytes); }
  TempDir dir_;
};

TEST_F(PacdumpTest, ListsEveryPacketWithItsOffsetAndFollowsIncludes) {
  // Kinds whose bodies pacdump does not decode, so only the listing shows.
  write("part.pac", packetBytes(7, 0, 0, "abc"));
  // The first packet takes 8 + 1 bytes and 1 of padding, so the include starts at 10. Its body is
  // 9 bytes, one more than the name's 8 letters, so the last packet starts at 10 + 8 + 9 + 1 = 28.
  // Offsets inside part.pac start again at 0.
  write("main.pac", packetBytes(6, 0, 5, "x") + includeBytes("part.pac") + packetBytes(15, 1, -2, "yy"));
  Outcome r = run({"main.pac"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "'main.pac':\n"
            "       0  Packet: tag[ M=6(Camera), m=0, v=5 ], numBytes 1\n"
            "      10  Packet: tag[ M=255(include), m=0, v=0 ], numBytes 9\n"
            "          include 'part.pac':\n"
            "         0  Packet: tag[ M=7(LightList), m=0, v=0 ], numBytes 3\n"
            "      28  Packet: tag[ M=15(BumpCnt), m=1, v=-2 ], numBytes 2\n"
            "4 packets listed, 2 files read\n");
  EXPECT_EQ(r.err, "");
}

// The ^ inverts the match: the M=6 packet counts as not selected and the other two are listed.
// With -n the tool does not need absent.pac, so its absence is no error.
TEST_F(PacdumpTest, ShowsIncludesWithoutFollowingAndAppliesTheMatch) {
  write("main.pac", packetBytes(6, 0, 5, "x") + includeBytes("absent.pac") + packetBytes(7, 0, 0, "yy"));
  Outcome r = run({"-n", "-M", "^M=6", "main.pac"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "'main.pac':\n"
            "      10  Packet: tag[ M=255(include), m=0, v=0 ], numBytes 11\n"
            "          include 'absent.pac'\n"
            "      30  Packet: tag[ M=7(LightList), m=0, v=0 ], numBytes 2\n"
            "2 packets listed, 1 not selected, 1 file read\n");
}

TEST_F(PacdumpTest, EmptyIncludeIsShownAndIgnored) {
  write("main.pac", packetBytes(255, 0, 0, "") + packetBytes(6, 0, 0, "x"));
  Outcome r = run({"main.pac"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("include with an empty name: ignored\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("M=6(Camera)"), std::string::npos) << "reading goes on";
}

TEST_F(PacdumpTest, HexDumpsBodies) {
  write("a.pac", packetBytes(7, 0, 0, "AB\x01"));
  Outcome r = run({"-x", "a.pac"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("     0: 41 42 01"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  AB.\n"), std::string::npos) << r.out;
}

TEST_F(PacdumpTest, ReadsStandardInputAsAPipe) {
  // The unselected M=9 packet has to be passed over on a pipe, which cannot seek. It starts at 10
  // and takes 8 + 20000 bytes, which puts the last packet at 20018.
  std::string bytes = packetBytes(10, 0, 0, "a") + packetBytes(9, 0, 0, std::string(20000, 'z')) +
                      packetBytes(10, 0, 1, "b");
  Outcome r = run({"-M", "M=10", "-"}, bytes);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("   20018  Packet: tag[ M=10(VertList), m=0, v=1 ], numBytes 1\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("2 packets listed, 1 not selected"), std::string::npos) << r.out;
}

struct BadInputCase {
  const char* why;
  std::vector<std::string> args;
  std::string file;    // written as in.pac when not empty
  std::string stdinBytes;
  int exitCode;
  const char* err;     // part of the messages
};

// Code 2 stands for a bad command line, 3 for a missing input file or a bad match string, and 4
// for trouble met while reading packets, a missing include among them.
TEST_F(PacdumpTest, BadInputGetsAMessageAndAnExitCode) {
  std::string ok = packetBytes(6, 0, 0, "ok");
  const BadInputCase cases[] = {
      {"no arguments", {}, "", "", 2, "pacdump: no input file"},
      {"unknown option", {"-q", "in.pac"}, ok, "", 2, "pacdump: unknown option '-q'"},
      {"-M without a value", {"in.pac", "-M"}, ok, "", 2, "pacdump: -M needs a match string"},
      {"two inputs", {"in.pac", "other.pac"}, ok, "", 2, "more than one input file"},
      {"missing file", {"none.pac"}, "", "", 3, "openFD: Cannot open file 'none.pac'"},
      {"bad match string", {"-M", "Q=3", "in.pac"}, ok, "", 3, "newPacketFilter: error parsing match string"},
      {"truncated header", {"in.pac"}, ok + "\x0a\x00\x00", "", 4,
       "pacdump: 'in.pac' stops being readable at offset 10\n"},
      {"truncated body", {"in.pac"}, ok + packetBytes(7, 0, 0, std::string(100, 'b')).substr(0, 50), "", 4,
       "skipItem: premature EOF (100 bytes requested at offset 18)"},
      {"truncated body, hex dump", {"-x", "in.pac"}, ok + packetBytes(7, 0, 0, std::string(100, 'b')).substr(0, 50),
       "", 4, "(packet starting there)"},
      {"include loop", {"in.pac"}, ok + includeBytes("in.pac"), "", 4, "pacInclude: 'in.pac' includes itself"},
      {"missing include", {"in.pac"}, ok + includeBytes("gone.pac"), "", 4, "openFD: Cannot open file 'gone.pac'"},
      {"truncated pipe", {"-"}, "", ok + packetBytes(7, 0, 0, std::string(9000, 'p')).substr(0, 5000), 4,
       "pacdump: '-' stops being readable at offset 10 (packet starting there)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // The cases share one directory, so in.pac is overwritten from case to case; those with an
    // empty file do not name it.
    if (!c.file.empty()) write("in.pac", c.file);
    Outcome r = run(c.args, c.stdinBytes);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
}

TEST_F(PacdumpTest, ZeroByteFileIsEmptyNotDamaged) {
  write("empty.pac", "");
  Outcome r = run({"empty.pac"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "'empty.pac':\n0 packets listed, 1 file read\n");
}

}  // namespace
