#pragma once
// Starts a built program without waiting for it: to signal it mid-run, to
// run many at once, to limit its memory, or to prepare its directory once
// its process id is known and before it runs.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/run_program.h"

class SpawnedProgram {
 public:
  // held: the child waits for release() before it starts the program.
  // addressLimit: the child's RLIMIT_AS in bytes (0: none).
  SpawnedProgram(const std::string& program, const std::vector<std::string>& args, const RunOptions& opts,
                 bool held = false, rlim_t addressLimit = 0) {
    char errTmpl[] = "/tmp/tavelle-spawn-err-XXXXXX";
    const int errFd = mkstemp(errTmpl);
    errPath_ = errTmpl;
    int gate[2] = {-1, -1};
    if (held && pipe(gate) != 0) return;
    const ChildCommand child(program, args, opts);

    pid_ = fork();
    if (pid_ == 0) {
      // As from a terminal: whatever the test runner ignores or blocks, the
      // program gets the signals a user sends.
      for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) signal(sig, SIG_DFL);
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      if (held) {
        close(gate[1]);
        char go = 0;
        if (read(gate[0], &go, 1) != 1) _exit(126);
        close(gate[0]);
      }
      const int in = open(opts.stdinFile.c_str(), O_RDONLY);
      dup2(in, STDIN_FILENO);
      const int out = open("/dev/null", O_WRONLY);
      dup2(out, STDOUT_FILENO);
      dup2(errFd, STDERR_FILENO);
      if (!opts.workDir.empty() && chdir(opts.workDir.c_str()) != 0) _exit(126);
      if (addressLimit > 0) {
        const rlimit limit{addressLimit, addressLimit};
        setrlimit(RLIMIT_AS, &limit);
      }
      execve(program.c_str(), child.argv(), child.envp());
      _exit(127);
    }
    close(errFd);
    if (held) {
      close(gate[0]);
      gate_ = gate[1];
    }
  }
  ~SpawnedProgram() {
    if (pid_ > 0 && !waited_) {
      kill(pid_, SIGKILL);
      wait();
    }
    if (gate_ >= 0) close(gate_);
    unlink(errPath_.c_str());
  }
  SpawnedProgram(const SpawnedProgram&) = delete;
  SpawnedProgram& operator=(const SpawnedProgram&) = delete;

  pid_t pid() const { return pid_; }
  void release() {
    if (gate_ < 0) return;
    const char go = 1;
    if (write(gate_, &go, 1) != 1) {
    }
    close(gate_);
    gate_ = -1;
  }
  // The wait status (as waitpid gives it).
  int wait() {
    if (waited_) return status_;
    release();
    waitpid(pid_, &status_, 0);
    waited_ = true;
    return status_;
  }
  // Waits at most the given time; false when the program still runs.
  bool waitFor(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!waited_) {
      if (waitpid(pid_, &status_, WNOHANG) == pid_) {
        waited_ = true;
        break;
      }
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
  std::string err() const { return slurp(errPath_); }

 private:
  pid_t pid_ = -1;
  int gate_ = -1;
  int status_ = 0;
  bool waited_ = false;
  std::string errPath_;
};

// "exit 5" or "signal 15", for messages.
inline std::string describeStatus(int status) {
  if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}
