/*
 * Covers the message channel from format parsing up to the choice of output, along with the exit
 * path. parseFmt splits a format into pieces of at most one conversion, and fprintv prints piece
 * by piece from a va_list. Error sends its messages to a standard stream, a log file or a capture
 * belonging to the calling thread. Tests that change the ERROR variable call resetErrorChannel()
 * before the next message so that the new value is used, and those that do so in the test process
 * reset it again afterwards.
 */
#include "runtime/error.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <thread>
#include <vector>

#include "runtime/exit.h"
#include "test_support.h"

namespace {

// A kind of 0 means the piece has no conversion. pieceLength counts from the start of the format
// through the conversion letter: "x=%7.2f!" gives 7, and the "!" is left for the next piece.
struct FmtCase {
  const char* format;
  char kind;
  size_t pieceLength;
  const char* why;
};
constexpr FmtCase kFmtCases[] = {
    {"plain text", 0, 10, "no conversion runs to the end"},
    {"%s tail", 's', 2, "a string ends the piece after s"},
    {"x=%7.2f!", 'f', 7, "flags, width and precision are skipped"},
    {"%ld more", 'l', 3, "l before d makes it long"},
    {"%d", 'i', 2, "plain int"},
    {"%c", 'i', 2, "a character is an int"},
    {"%5lx", 'l', 4, "long hex"},
    {"100%% %u", 'i', 8, "a %% pair leaves the conversion"},
    {"%e", 'f', 2, "e is a double"},
    {"%X", 0, 2, "upper-case X is no conversion letter"},
};

TEST(ParseFmt, FindsPieceEndAndKind) {
  for (const auto& c : kFmtCases) {
    SCOPED_TRACE(c.why);
    // No case expects 'z', so parseFmt has to write the kind even when it finds no conversion.
    char kind = 'z';
    const char* end = parseFmt(c.format, &kind);
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(static_cast<size_t>(end - c.format), c.pieceLength);
  }
}

// A long counts as 4 bytes here whatever its size on the machine running the test, and a piece
// without conversion takes no argument.
TEST(ParseFmt, ArgumentSizesOfThe32BitBuild) {
  EXPECT_EQ(fmtArgBytes('f'), 8);
  EXPECT_EQ(fmtArgBytes('l'), 4);
  EXPECT_EQ(fmtArgBytes('s'), 4);
  EXPECT_EQ(fmtArgBytes('i'), 4);
  EXPECT_EQ(fmtArgBytes(0), 0);
}

// fprintv takes a va_list, so this wrapper lets the tests pass plain arguments.
void printv(FILE* f, const char* format, ...) {
  va_list args;
  va_start(args, format);
  fprintv(f, format, args);
  va_end(args);
}

TEST(Fprintv, PrintsEachPieceWithItsArgument) {
  char buffer[256] = {};
  FILE* f = fmemopen(buffer, sizeof buffer, "w");
  // Strings, a long, ints and a double share one va_list, so each piece must take exactly its own
  // argument for the later ones to come out right.
  printv(f, "%s secs: %8ld curr, %d/%c %7.2f end", "a", 12345L, -7, 'q', 3.14159);
  // Closing flushes the stream into the buffer, so it has to come before the comparison.
  std::fclose(f);
  EXPECT_STREQ(buffer, "a secs:    12345 curr, -7/q    3.14 end");
}

TEST(Fprintv, TrailingTextWithoutConversionIsVerbatim) {
  char buffer[64] = {};
  FILE* f = fmemopen(buffer, sizeof buffer, "w");
  printv(f, "%d left 100%% done", 0);  // the trailing piece has no conversion
  std::fclose(f);
  // The first piece ends after %d; the rest is printed through "%s".
  EXPECT_STREQ(buffer, "0 left 100%% done") << "only verbatim text after the last conversion";
}

TEST(ErrorChannel, LogFileIsTruncatedThenAppended) {
  TempDir dir;
  std::string log = dir.file("run.log");
  writeFile(log, "old contents\n");
  setSettingsFilePath(dir.file("none.env").c_str());
  setenv("ERROR", log.c_str(), 1);
  resetErrorChannel();
  Error("first %d\n", 1);
  EXPECT_EQ(readFile(log), "first 1\n") << "each message is on disk when Error returns";
  Error("second %s\n", "two");
  EXPECT_EQ(readFile(log), "first 1\nsecond two\n");
  resetErrorChannel();
  unsetenv("ERROR");
  setSettingsFilePath(nullptr);
}

TEST(ErrorChannel, MessagesFromThreadsComeOutWhole) {
  // Each message is printed in pieces, one per argument; the pieces of two
  // messages must not interleave.
  CapturedMessages messages;
  constexpr int kThreads = 3, kEach = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < kEach; ++i) Error("thread %d message %d of %s\n", t, i, "many");
    });
  for (std::thread& t : threads) t.join();
  std::istringstream lines(messages.text());
  // next[t] is the message number expected from thread t. Lines of different threads may mix in
  // any order, but each thread's own numbers must run 0, 1, 2 and so on.
  int count = 0, next[kThreads] = {};
  for (std::string line; std::getline(lines, line); ++count) {
    int t = -1, i = -1;
    char tail[8] = {};
    // %7s leaves room for the terminating null in tail's 8 bytes.
    ASSERT_EQ(std::sscanf(line.c_str(), "thread %d message %d of %7s", &t, &i, tail), 3) << line;
    ASSERT_TRUE(t >= 0 && t < kThreads) << line;
    EXPECT_STREQ(tail, "many") << line;
    EXPECT_EQ(i, next[t]++) << "each thread's messages in its order";
  }
  EXPECT_EQ(count, kThreads * kEach);
}

// A thread's captured messages read as the channel prints them; other
// threads' messages still go to the channel.
TEST(ErrorChannel, ThreadCaptureTakesTheThreadsMessagesAsPrinted) {
  CapturedMessages messages;
  std::string kept;
  // Installing a capture returns the one it replaces. Handing that back further down ends this
  // capture and returns the one with &kept.
  const MessageCapture was = captureThreadMessages(
      {[](void* arg, const char* text) { *static_cast<std::string*>(arg) += text; }, &kept});
  auto sendAll = [] {
    Error("line %d: EDGE %lx - %d %10lx\n", 42, 0x7f00beefL, 1, 0x2100L);
    Error("Scan line: %4d\r", 7);
    // Here %% comes out as a single % because it shares a piece with %g and so passes through
    // formatted printing, unlike the verbatim tail in the Fprintv test.
    Error("%s: 100%% of %g, %c\n", "who", 0.5, 'x');
  };
  sendAll();
  std::thread other(sendAll);
  other.join();
  EXPECT_EQ(captureThreadMessages(was).arg, &kept);
  // kept has this thread's messages and messages has the other thread's, so equal text shows that
  // both routes format alike.
  EXPECT_EQ(kept, messages.text());
  EXPECT_EQ(kept, "line 42: EDGE 7f00beef - 1       2100\nScan line:    7\rwho: 100% of 0.5, x\n");
}

TEST(Exit, CaughtOnItsThreadOnly) {
  // While catching is on, ourExit throws CaughtExit with the code instead of ending the process.
  // Each call returns the previous setting, which is why switching it off below yields true.
  const bool was = catchExitsOnThisThread(true);
  EXPECT_FALSE(was);
  try {
    ourExit(50);
    ADD_FAILURE() << "ourExit returned";
  } catch (const CaughtExit& e) {
    EXPECT_EQ(e.code, 50);
  }
  EXPECT_TRUE(catchExitsOnThisThread(false));
  // Catching is off again, so this call really exits; EXPECT_EXIT runs it in a child process.
  EXPECT_EXIT(ourExit(7), testing::ExitedWithCode(7), "");
}

TEST(ErrorChannel, LowerCaseStdoutIsAFileName) {
  TempDir dir;
  // The relative name "stdout" resolves against the working directory, so the log lands in the
  // scratch directory.
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  setSettingsFilePath(dir.file("none.env").c_str());
  setenv("ERROR", "stdout", 1);
  resetErrorChannel();
  testing::internal::CaptureStdout();
  Error("hello\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(readFile(dir.file("stdout")), "hello\n");
  resetErrorChannel();
  unsetenv("ERROR");
  setSettingsFilePath(nullptr);
  // Leaves the scratch directory before dir is destroyed at the end of the scope.
  ASSERT_EQ(chdir("/"), 0);
}

struct ChannelCase {
  const char* value;  // null: unset
  bool toStdout;
};

TEST(ErrorChannel, StandardStreams) {
  const ChannelCase cases[] = {{nullptr, false}, {"STDERR", false}, {"STDOUT", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "unset");
    TempDir dir;
    setSettingsFilePath(dir.file("none.env").c_str());
    if (c.value) setenv("ERROR", c.value, 1); else unsetenv("ERROR");
    resetErrorChannel();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Error("msg %d\n", 5);
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    // Each message must reach the expected stream and leave the other empty, so a message sent to
    // both would fail.
    EXPECT_EQ(c.toStdout ? out : err, "msg 5\n");
    EXPECT_EQ(c.toStdout ? err : out, "");
    resetErrorChannel();
    unsetenv("ERROR");
    setSettingsFilePath(nullptr);
  }
}

TEST(ErrorChannel, UnopenableLogFileExitsWithOne) {
  // The statement runs in a child process, so its changes to the environment and settings path
  // need no undoing here.
  EXPECT_EXIT(
      {
        setSettingsFilePath("/nonexistent-dir/none.env");
        setenv("ERROR", "/nonexistent-dir/log.txt", 1);
        resetErrorChannel();
        Error("never shown\n");
      },
      testing::ExitedWithCode(1),
      "Error: Can't open error file '/nonexistent-dir/log.txt' for output!");
}

TEST(ErrorChannel, KeepsErrno) {
  CapturedMessages messages;
  // Set after the capture is in place and right before the call, so that only Error can disturb
  // it.
  errno = ENOENT;
  Error("x\n");
  EXPECT_EQ(errno, ENOENT);
}

}  // namespace
