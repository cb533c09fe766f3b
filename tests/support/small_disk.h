#pragma once
// A file system that is nearly full: a tmpfs of a few pages mounted on a
// fresh directory for the test's lifetime. Mounting needs root; ok() says
// whether it worked (the tests skip otherwise).
#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

class SmallDisk {
 public:
  explicit SmallDisk(size_t bytes) {
    char tmpl[] = "/tmp/tavelle-full-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) return;
    path_ = tmpl;
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    mounted_ = mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) umount2(path_.c_str(), MNT_DETACH);
    if (!path_.empty()) rmdir(path_.c_str());
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool ok() const { return mounted_; }
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
  bool mounted_ = false;
};
