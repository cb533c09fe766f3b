/*
 * Gives the steps for replacing a file in one move: name a temporary, test that it can be made,
 * rename it. The name depends only on the final name, host and process, so the probe tests the
 * very name a later write in this process uses.
 */
#include "tools/stitch/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "runtime/error.h"

std::string tempNameFor(const std::string& finalName) {
  char host[64] = "host";
  gethostname(host, sizeof host - 1);
  // gethostname need not terminate a name it cuts short.
  host[sizeof host - 1] = '\0';
  const size_t slash = finalName.find_last_of('/');
  // The temporary stays in the target's directory, because rename cannot cross file systems:
  // "/a/b.png" on host h in process 12 gives "/a/.b.png.tmp.h.12".
  const std::string dir = slash == std::string::npos ? "" : finalName.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? finalName : finalName.substr(slash + 1);
  return dir + "." + base + ".tmp." + host + "." + std::to_string(getpid());
}

int probeWritable(const char* program, const std::string& finalName) {
  const std::string temp = tempNameFor(finalName);
  // O_EXCL refuses a name that exists, so the unlink below removes only a file made here.
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (fd < 0) {
    Error("%s: cannot write '%s': %s\n", program, finalName.c_str(), std::strerror(errno));
    return 1;
  }
  ::close(fd);
  ::unlink(temp.c_str());
  return 0;
}

int commitFile(const char* program, const std::string& temp, const std::string& finalName) {
  if (std::rename(temp.c_str(), finalName.c_str()) == 0) return 0;
  Error("%s: cannot rename '%s' to '%s': %s\n", program, temp.c_str(), finalName.c_str(), std::strerror(errno));
  std::remove(temp.c_str());
  return 1;
}
