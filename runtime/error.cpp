/*
 * Formats printf-style messages and sends each to the calling thread's capture or to one
 * process-wide channel. Error wraps vError, which hands captured text over without taking the
 * lock; otherwise it holds the lock while the channel is chosen, or its log file reopened, and the
 * message is written and flushed. Both routes cut the format with parseFmt into pieces holding at
 * most one argument, so fprintv and formatv take arguments from the va_list in piece order.
 */
#include "runtime/error.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/platform_services.h"
#include "runtime/settings.h"
#include "runtime/word_size.h"

namespace {
enum ChannelMode : int16_t { kStderr = 0, kStdout = 1, kLogFile = 2, kUndecided = 3 };

// The log's name is kept because its stream is open only during a message; the next message
// reopens the file by name.
struct ErrorChannel {
  int16_t mode = kUndecided;
  FILE* stream = nullptr;
  char logName[128] = {};
};
ErrorChannel gChannel;
// One message at a time, whole, whichever thread sends it. Recursive: the
// first message reads the settings, which may report through Error.
std::recursive_mutex gChannelLock;

thread_local MessageCapture tCapture;

// The platform's stand-ins report through this channel and read the
// program's settings, from the start of every program that has messages.
[[maybe_unused]] const bool gPlatformServices = (setPlatformServices(vError, ourGetEnv), true);

// Prints straight to stderr, because Error would come back to the channel that has just failed.
[[noreturn]] void cannotOpenLog() {
  std::fprintf(stderr, "Error: Can't open error file '%s' for output!\n", gChannel.logName);
  std::exit(1);
}

void decideChannel() {
  const char* dest = ourGetEnv("ERROR");
  if (dest == nullptr || std::strcmp(dest, "STDERR") == 0) {
    gChannel.mode = kStderr;
    gChannel.stream = stderr;
  } else if (std::strcmp(dest, "STDOUT") == 0) {
    gChannel.mode = kStdout;
    gChannel.stream = stdout;
  } else {
    // Longer names are cut to the buffer; the truncated name is the log file.
    std::snprintf(gChannel.logName, sizeof gChannel.logName, "%s", dest);
    gChannel.mode = kLogFile;
    gChannel.stream = std::fopen(gChannel.logName, "w");
    if (gChannel.stream == nullptr) cannotOpenLog();
  }
}
}  // namespace

// Returns the end of the first piece, which runs through one conversion letter or to the end of
// the text. For "w=%5ld!" the piece is "w=%5ld" with kind 'l', and a call on the rest gives "!"
// with kind 0.
const char* parseFmt(const char* format, char* kind) {
  const char* p = format;
  bool inConversion = false;
  bool isLong = false;
  for (; *p != '\0'; ++p) {
    char c = *p;
    if (!inConversion) {
      if (c == '%') inConversion = true;
      continue;
    }
    switch (c) {
      case 's': *kind = 's'; return p + 1;
      case 'd': case 'c': case 'o': case 'u': case 'x':
        *kind = isLong ? 'l' : 'i';
        return p + 1;
      case 'f': case 'e': case 'g': *kind = 'f'; return p + 1;
      case 'l': isLong = true; break;
      // A doubled percent takes no argument, so the piece goes on.
      case '%': inConversion = false; break;
      default: break;  // flags, width, precision
    }
  }
  *kind = 0;
  return p;
}

int fmtArgBytes(char kind) {
  switch (kind) {
    case 'f': return 8;
    case 'i': return kWordBits == 16 ? 2 : 4;
    case 'l': case 's': return 4;
    default: return 0;
  }
}

void fprintv(FILE* stream, const char* format, va_list args) {
  std::string piece;
  const char* rest = format;
  while (*rest != '\0') {
    char kind = 0;
    const char* end = parseFmt(rest, &kind);
    piece.assign(rest, end);
    switch (kind) {
      case 'f': std::fprintf(stream, piece.c_str(), va_arg(args, double)); break;
      case 'i': std::fprintf(stream, piece.c_str(), va_arg(args, int)); break;
      case 'l': std::fprintf(stream, piece.c_str(), va_arg(args, long)); break;
      case 's': std::fprintf(stream, piece.c_str(), va_arg(args, const char*)); break;
      default: std::fprintf(stream, "%s", piece.c_str()); break;
    }
    rest = end;
  }
}

namespace {
// fprintv into a string.
std::string formatv(const char* format, va_list args) {
  std::string text, piece;
  const char* rest = format;
  auto append = [&](auto value) {
    // Measured first, then written: for "n=%d" and 42, n is 4, so text grows by 5 to fit the
    // terminator and is then cut back by 1.
    const int n = std::snprintf(nullptr, 0, piece.c_str(), value);
    if (n <= 0) return;
    const size_t at = text.size();
    text.resize(at + static_cast<size_t>(n) + 1);
    std::snprintf(&text[at], static_cast<size_t>(n) + 1, piece.c_str(), value);
    text.resize(at + static_cast<size_t>(n));
  };
  while (*rest != '\0') {
    char kind = 0;
    const char* end = parseFmt(rest, &kind);
    piece.assign(rest, end);
    switch (kind) {
      case 'f': append(va_arg(args, double)); break;
      case 'i': append(va_arg(args, int)); break;
      case 'l': append(va_arg(args, long)); break;
      case 's': append(va_arg(args, const char*)); break;
      default: text += piece; break;  // as it stands, as fprintv prints it
    }
    rest = end;
  }
  return text;
}
}  // namespace

MessageCapture captureThreadMessages(MessageCapture capture) {
  const MessageCapture was = tCapture;
  tCapture = capture;
  return was;
}

void Error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vError(format, args);
  va_end(args);
}

void vError(const char* format, va_list args) {
  // Saved so that the file calls below don't change the errno the caller sees.
  int savedErrno = errno;
  if (tCapture.take != nullptr) {
    // The text lives only until this call ends, so a capture that needs it later must copy it.
    tCapture.take(tCapture.arg, formatv(format, args).c_str());
    errno = savedErrno;
    return;
  }
  std::lock_guard<std::recursive_mutex> hold(gChannelLock);
  // The deciding message finds a log file already opened with "w"; later ones append, so earlier
  // messages stay.
  if (gChannel.mode == kUndecided) {
    decideChannel();
  } else if (gChannel.mode == kLogFile) {
    gChannel.stream = std::fopen(gChannel.logName, "a");
    if (gChannel.stream == nullptr) cannotOpenLog();
  }
  fprintv(gChannel.stream, format, args);
  std::fflush(gChannel.stream);
  if (gChannel.mode == kLogFile) {
    std::fclose(gChannel.stream);
    gChannel.stream = nullptr;
  }
  errno = savedErrno;
}


void resetErrorChannel() {
  std::lock_guard<std::recursive_mutex> hold(gChannelLock);
  if (gChannel.mode == kLogFile && gChannel.stream != nullptr) std::fclose(gChannel.stream);
  // Back to undecided, so a log file chosen again is truncated again.
  gChannel = ErrorChannel{};
}
