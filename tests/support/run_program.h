/*
 * Starts a program with a chosen environment, input file and working directory, waits for it to
 * end, and returns its exit code and both output streams. The streams go to temporary files and
 * not to pipes, so a program that prints a lot cannot block while the caller waits.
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
  std::vector<std::string> unset;
  std::string stdinFile = "/dev/null";
  std::string workDir;  // empty: the test's own
};

// A file that cannot be opened gives an empty string.
inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                             const RunOptions& opts = {}) {
  // mkstemp writes the final name into these arrays, which serve again below for reading and
  // removing the files.
  char outTmpl[] = "/tmp/tavelle-run-out-XXXXXX";
  char errTmpl[] = "/tmp/tavelle-run-err-XXXXXX";
  int outFd = mkstemp(outTmpl);
  int errFd = mkstemp(errTmpl);
  int inFd = open(opts.stdinFile.c_str(), O_RDONLY);

  std::vector<std::string> envStore;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    // Whole names are compared, so unsetting ERROR leaves a longer name such as ERRORS alone.
    bool replaced = false;
    for (const auto& kv : opts.env) replaced |= kv.first == name;
    for (const auto& u : opts.unset) replaced |= u == name;
    if (!replaced) envStore.push_back(entry);
  }
  // Added after the filtering, so a name in both env and unset ends up set.
  for (const auto& kv : opts.env) envStore.push_back(kv.first + "=" + kv.second);
  std::vector<char*> envp;
  for (auto& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);

  std::vector<std::string> argStore{program};
  argStore.insert(argStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, inFd, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errFd, STDERR_FILENO);
  if (!opts.workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, opts.workDir.c_str());

  ProgramRun run;
  pid_t pid = -1;
  // If the start fails, exitCode keeps its -1.
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  close(inFd);
  close(outFd);
  close(errFd);
  run.out = slurp(outTmpl);
  run.err = slurp(errTmpl);
  unlink(outTmpl);
  unlink(errTmpl);
  return run;
}
