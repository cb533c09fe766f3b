#pragma once
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/error.h"
#include "runtime/settings.h"

// A scratch directory removed at the end of the test.
class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/tavelle-test-XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }
  // The names in the directory (hidden ones too), sorted.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(path_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::string path_;
};

inline void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Sends every message to a log file for the test's lifetime, with no
// settings file in the way.
class CapturedMessages {
 public:
  CapturedMessages() : log_(dir_.file("messages.log")), settings_(dir_.file("rend.env")) {
    setenv("ERROR", log_.c_str(), 1);
    setSettingsFilePath(settings_.c_str());
    resetErrorChannel();
  }
  ~CapturedMessages() {
    resetErrorChannel();
    unsetenv("ERROR");
    setSettingsFilePath(nullptr);
  }
  std::string text() const { return readFile(log_); }
  const TempDir& dir() const { return dir_; }
  const std::string& settingsFile() const { return settings_; }

 private:
  TempDir dir_;
  std::string log_;
  std::string settings_;
};
