#include "runtime/settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
// The root of the file system stands for the root of the current drive.
constexpr const char* kSettingsFile = "/rend.env";

// The file's path is set once, before any thread starts (tests change it).
struct SettingsState {
  std::string path = kSettingsFile;
};
SettingsState gSettings;

// The line a value from the file is returned in: one per thread, so that a
// lookup on one thread does not overwrite the value another is reading.
thread_local char tLine[128];

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
}  // namespace

const char* settingsFilePath() { return gSettings.path.c_str(); }
void setSettingsFilePath(const char* path) { gSettings.path = path ? path : kSettingsFile; }

const char* ourGetEnv(const char* name) {
  if (name == nullptr) return nullptr;
  if (const char* value = std::getenv(name)) return value;
  FILE* file = std::fopen(gSettings.path.c_str(), "r");
  if (file == nullptr) return nullptr;
  size_t nameLen = std::strlen(name);
  // Lines longer than the buffer are read as several lines.
  while (std::fgets(tLine, sizeof tLine, file) != nullptr) {
    char* p = tLine;
    while (isBlank(*p)) ++p;
    if (*p == '\0') continue;
    char* word = p;
    while (*p != '\0' && !isBlank(*p)) ++p;
    if (static_cast<size_t>(p - word) != nameLen || std::strncmp(word, name, nameLen) != 0) continue;
    while (*p == ' ' || *p == '\t') ++p;
    // Text mode: a CR LF line end reads as a new line, which is removed.
    char* newline = std::strchr(p, '\n');
    if (newline != nullptr) {
      if (newline > p && newline[-1] == '\r') --newline;
      *newline = '\0';
    }
    std::fclose(file);
    return p;
  }
  std::fclose(file);
  return nullptr;
}

const char* getDefault(const char* name, const char* fallback) {
  const char* value = ourGetEnv(name);
  return value != nullptr ? value : fallback;
}
