// proc_time -o result.txt command [args...]: runs the command as a child
// process and writes
// "wallMs peakKiB" to result.txt: the wall time from fork to the child's
// exit, and the child's peak resident set size (the figure /usr/bin/time
// prints as %M). The child's output passes through; the exit code is the
// child's. Run it under taskset to pin both. Timing here instead of around
// taskset and /usr/bin/time leaves their start-up out of the figure.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "bench/peers/frame_clock.h"

int main(int argc, char** argv) {
  if (argc < 4 || std::strcmp(argv[1], "-o") != 0) {
    std::fprintf(stderr, "Usage: proc_time -o result.txt command [args...]\n");
    return 2;
  }
  const char* result = argv[2];
  const int at = 3;
  const double start = nowMs();
  const pid_t child = fork();
  if (child < 0) {
    std::perror("proc_time: fork");
    return 2;
  }
  if (child == 0) {
    execv(argv[at], argv + at);
    std::perror("proc_time: exec");
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) {
    std::perror("proc_time: wait4");
    return 2;
  }
  const double ms = nowMs() - start;
  std::FILE* f = std::fopen(result, "w");
  if (f == nullptr) {
    std::fprintf(stderr, "proc_time: cannot write %s\n", result);
    return 2;
  }
  std::fprintf(f, "%.3f %ld\n", ms, usage.ru_maxrss);
  std::fclose(f);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
