/*
 * Fills a WatchOptions from the command line, leaving the defaults of options that are not given.
 * Values are fetched through optionValue, which advances the loop's index, and numbers then pass a
 * range check. Errors end in usage() after a message, so the caller goes on only with values that
 * passed. A repeated option overrides the earlier one.
 */
#include "tools/screenwatch/watch_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "runtime/error.h"
#include "runtime/exit.h"

namespace {
constexpr int kMaxScale = 8;

[[noreturn]] void badUsage(const char* format, const char* arg) {
  Error(format, arg);
  usage();
}

// Moves *i onto the value, so the loop continues behind it. A leading dash is not looked at: "-o
// -t" names the file "-t".
const char* optionValue(int argc, char** argv, int* i) {
  if (*i + 1 >= argc) badUsage("screenwatch: option '%s' needs a value\n", argv[*i]);
  return argv[++*i];
}

long positiveCount(const char* option, const char* text, long most) {
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(text, &end, 10);
  // These tests refuse text without digits, trailing text as in "5x", and numbers too large for a
  // long, in that order, before the range is checked.
  if (end == text || *end != '\0' || errno != 0 || v < 1 || v > most) {
    Error("screenwatch: option '%s' wants a whole number from 1 to %ld, not '%s'\n", option, most,
          text);
    usage();
  }
  return v;
}

double positiveSeconds(const char* option, const char* text) {
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(text, &end);
  // strtod also accepts "inf" and "nan", which isfinite turns away. The upper limit keeps the
  // later conversion small: 1e6 seconds are 1e9 milliseconds.
  if (end == text || *end != '\0' || errno != 0 || !std::isfinite(v) || v <= 0 || v > 1e6) {
    Error("screenwatch: option '%s' wants a number of seconds above 0, not '%s'\n", option, text);
    usage();
  }
  return v;
}
}  // namespace

void parseWatchOptions(int argc, char** argv, WatchOptions* options) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0) usage();
    if (std::strcmp(arg, "-s") == 0) {
      options->scale = static_cast<int>(positiveCount(arg, optionValue(argc, argv, &i), kMaxScale));
    } else if (std::strcmp(arg, "-n") == 0) {
      options->frames = positiveCount(arg, optionValue(argc, argv, &i), 1000000000L);
    } else if (std::strcmp(arg, "-t") == 0) {
      options->seconds = positiveSeconds(arg, optionValue(argc, argv, &i));
    } else if (std::strcmp(arg, "-o") == 0) {
      options->shotName = optionValue(argc, argv, &i);
    } else if (arg[0] == '-') {
      badUsage("screenwatch: unknown option '%s'\n", arg);
    } else {
      badUsage("screenwatch: unexpected argument '%s'\n", arg);
    }
  }
}
