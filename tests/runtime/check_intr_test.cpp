#include "runtime/check_intr.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <sys/ioctl.h>

#include <csignal>
#include <cstring>

#include "runtime/exit.h"

namespace {

// Runs body in a child whose standard input is the slave side of a new
// pseudo terminal; returns the child's wait status and the terminal's
// local flags after it ended.
struct PtyRun {
  int status = 0;
  tcflag_t lflagAfter = 0;
};

template <class Body>
PtyRun runOnPty(const char* typed, Body body) {
  int master = -1, slave = -1;
  PtyRun run;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
    ADD_FAILURE() << "openpty failed";
    return run;
  }
  if (typed != nullptr) {
    // Typed before the child starts: the line discipline holds it.
    EXPECT_EQ(write(master, typed, strlen(typed)), static_cast<ssize_t>(strlen(typed)));
  }
  pid_t pid = fork();
  if (pid == 0) {
    dup2(slave, STDIN_FILENO);
    close(master);
    body();
    _exit(0);
  }
  waitpid(pid, &run.status, 0);
  termios t{};
  tcgetattr(slave, &t);
  run.lflagAfter = t.c_lflag;
  close(master);
  close(slave);
  return run;
}

TEST(CheckIntr, KeyWithQuitFlagExitsNineAndRestoresTheTerminal) {
  PtyRun run = runOnPty(nullptr, [] {
    initCheckIntr(1);
    checkIntr();  // nothing typed yet: returns
    termios t{};
    tcgetattr(STDIN_FILENO, &t);
    if (t.c_lflag & (ICANON | ECHO)) _exit(3);  // raw while polling
    // A key arrives; in raw mode it is waiting at once.
    if (ioctl(STDIN_FILENO, TIOCSTI, "q") != 0) _exit(4);
    checkIntr();
    _exit(5);
  });
  ASSERT_TRUE(WIFEXITED(run.status));
  int code = WEXITSTATUS(run.status);
  if (code == 4) GTEST_SKIP() << "TIOCSTI is not allowed here";
  EXPECT_EQ(code, 9);
  EXPECT_TRUE(run.lflagAfter & ICANON) << "canonical mode restored";
  EXPECT_TRUE(run.lflagAfter & ECHO) << "echo restored";
}

TEST(CheckIntr, KeysWithoutTheFlagStayWaiting) {
  PtyRun run = runOnPty("x\n", [] {
    initCheckIntr(0);
    checkIntr();
    char c = 0;
    _exit(read(STDIN_FILENO, &c, 1) == 1 && c == 'x' ? 0 : 6);
  });
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), 0);
  EXPECT_EQ(userInterrupted(), 0);
}

TEST(CheckIntr, QuitFlagExitPathsRestoreTheTerminal) {
  PtyRun run = runOnPty(nullptr, [] {
    initCheckIntr(1);
    ourExit(0);
  });
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), 0);
  EXPECT_TRUE(run.lflagAfter & ECHO);
}

TEST(CheckIntr, TermSignalRestoresTheTerminal) {
  PtyRun run = runOnPty(nullptr, [] {
    initCheckIntr(1);
    raise(SIGTERM);
    _exit(7);
  });
  EXPECT_TRUE(WIFSIGNALED(run.status));
  EXPECT_TRUE(run.lflagAfter & ICANON);
}

TEST(CheckIntr, NoTerminalMeansNoKey) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "k", 1), 1);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[0], STDIN_FILENO);
    initCheckIntr(1);
    checkIntr();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  close(fds[0]);
  close(fds[1]);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "a pipe never holds a key press";
}

TEST(OurInitDeathTest, KeyboardBreakExitsNine) {
  EXPECT_EXIT(
      {
        ourInit();
        raise(SIGINT);
      },
      testing::ExitedWithCode(9), "");
}

}  // namespace
