/*
 * ChildCommand prepares the arguments and environment, and runProgram starts the child with them,
 * waits for it to end and returns its exit code and output. Output goes to temporary files instead
 * of pipes, so a child that prints a lot cannot block on a full pipe while the parent is waiting.
 */
#pragma once
// Runs a built program the way a user would and collects what it printed.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

struct ProgramRun {
  int exitCode = -1;  // -1 when the program did not exit normally
  std::string out;
  std::string err;
};

struct RunOptions {
  std::vector<std::pair<std::string, std::string>> env;  // added or replaced
  // Names only. A name that is also in env is still set, with the value from env.
  std::vector<std::string> unset;
  std::string stdinFile = "/dev/null";
  std::string workDir;  // empty: the test's own
};

// Returns an empty string when the file cannot be opened.
inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The argument vector and environment a child is started with: program
// and args, the test's own environment with opts' changes.
class ChildCommand {
 public:
  ChildCommand(const std::string& program, const std::vector<std::string>& args, const RunOptions& opts) {
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      const std::string name = entry.substr(0, entry.find('='));
      bool replaced = false;
      // Whole names are compared, so replacing ERROR leaves a variable such as ERROR2 alone.
      for (const auto& kv : opts.env) replaced |= kv.first == name;
      for (const auto& u : opts.unset) replaced |= u == name;
      if (!replaced) envStore_.push_back(entry);
    }
    for (const auto& kv : opts.env) envStore_.push_back(kv.first + "=" + kv.second);
    // Pointers are taken only once the store is complete, since growing the vector moves its
    // strings and would leave earlier pointers dangling. The same holds for the arguments below.
    for (auto& e : envStore_) envp_.push_back(e.data());
    envp_.push_back(nullptr);
    argStore_.push_back(program);
    argStore_.insert(argStore_.end(), args.begin(), args.end());
    for (auto& a : argStore_) argv_.push_back(a.data());
    argv_.push_back(nullptr);
  }
  // A copy's pointers would still refer to the strings of the original.
  ChildCommand(const ChildCommand&) = delete;
  ChildCommand& operator=(const ChildCommand&) = delete;

  char* const* argv() const { return argv_.data(); }
  char* const* envp() const { return envp_.data(); }

 private:
  std::vector<std::string> envStore_, argStore_;
  std::vector<char*> envp_, argv_;
};

inline ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                             const RunOptions& opts = {}) {
  char outTmpl[] = "/tmp/tavelle-run-out-XXXXXX";
  char errTmpl[] = "/tmp/tavelle-run-err-XXXXXX";
  int outFd = mkstemp(outTmpl);
  int errFd = mkstemp(errTmpl);
  // Opened in the parent, so a relative path starts from the test's directory, not from workDir.
  int inFd = open(opts.stdinFile.c_str(), O_RDONLY);

  const ChildCommand child(program, args, opts);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, inFd, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errFd, STDERR_FILENO);
  if (!opts.workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, opts.workDir.c_str());

  ProgramRun run;
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, child.argv(), child.envp()) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal keeps the initial -1, as does one that could not be started.
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  close(inFd);
  close(outFd);
  close(errFd);
  // Reading by path opens the file afresh at its beginning, so it has to happen before the unlink
  // calls.
  run.out = slurp(outTmpl);
  run.err = slurp(errTmpl);
  unlink(outTmpl);
  unlink(errTmpl);
  return run;
}
