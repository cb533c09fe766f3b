/*
 * Measures elapsed time in hundredths of a second and writes lines that pair it with the accounted
 * memory. initTime picks the stream from STAMP and sets the start that getTime subtracts, so it
 * has to run before other threads read that state. The text functions share one buffer per thread:
 * the next call of either overwrites the earlier text.
 */
#include "runtime/timer.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "platform/dos_clock.h"
#include "runtime/memory.h"
#include "runtime/settings.h"
#include "runtime/word_size.h"

namespace {
// Set by initTime when the program starts, read by every thread after.
struct TimerState {
  uint32_t begTime = 0;
  // Null turns stamp into a no-op.
  FILE* stampStream = nullptr;
};
TimerState gTimer;
// One stamp line at a time.
std::mutex gStampLock;
// The text of asciiTime and asciiDate: one per thread.
thread_local char tText[32];

constexpr uint32_t kDayHundredths = 8640000;

uint32_t timeOfDayHundredths() {
  DosTime t = dosGetTime();
  return static_cast<uint32_t>(t.hours) * 360000u + static_cast<uint32_t>(t.minutes) * 6000u +
         static_cast<uint32_t>(t.seconds) * 100u + static_cast<uint32_t>(t.hundredths);
}
}  // namespace

void initTime() {
  const char* where = ourGetEnv("STAMP");
  if (where == nullptr) {
    gTimer.stampStream = nullptr;
  } else if (std::strcmp(where, "stdout") == 0 || std::strcmp(where, "STDOUT") == 0) {
    gTimer.stampStream = stdout;
  } else {
    gTimer.stampStream = stderr;
  }
  // getTime subtracts begTime, so it must be 0 here for the call below to return the raw clock
  // reading.
  gTimer.begTime = 0;
  gTimer.begTime = getTime();
}

uint32_t getTime() {
  if constexpr (kWordBits == 16) {
    uint32_t now = timeOfDayHundredths();
    // With a start of 8639000, a reading of 500 becomes 8640500, which gives 1500 elapsed.
    if (now < gTimer.begTime) now += kDayHundredths;  // midnight passed
    return now - gTimer.begTime;
  } else {
    return clockMillis() * 100u / 1000u - gTimer.begTime;
  }
}

void stamp(const char* label) {
  if (gTimer.stampStream == nullptr) return;
  std::lock_guard<std::mutex> hold(gStampLock);
  // asciiTime fills this thread's text buffer, so label must not point to text from asciiTime or
  // asciiDate.
  std::fprintf(gTimer.stampStream, "%s secs: %8ld curr, %8ld high", asciiTime(),
               static_cast<long>(byteCnt()), static_cast<long>(highCnt()));
  if (label != nullptr) {
    std::fprintf(gTimer.stampStream, ",  %s\n", label);
  } else {
    std::fprintf(gTimer.stampStream, "\n");
  }
  std::fflush(gTimer.stampStream);
}

const char* asciiTime() {
  std::snprintf(tText, sizeof tText, "%7.2f", getTime() / 100.0);
  return tText;
}

const char* asciiDate() {
  if constexpr (kWordBits == 16) {
    static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    DosDate d = dosGetDate();
    DosTime t = dosGetTime();
    std::snprintf(tText, sizeof tText, "%s %2d %2d:%02d:%02d %4d",
                  kMonths[(d.month - 1) % 12], d.day, t.hours, t.minutes, t.seconds, d.year);
  } else {
    std::time_t now = std::time(nullptr);
    char full[64];
    if (ctime_r(&now, full) == nullptr) full[0] = '\0';
    // ctime's "Www Mmm dd hh:mm:ss yyyy\n" without the weekday.
    const char* withoutWeekday = std::strlen(full) > 4 ? full + 4 : full;
    // strncpy adds no terminator when the text fills the buffer, hence the explicit one below.
    std::strncpy(tText, withoutWeekday, sizeof tText - 1);
    tText[sizeof tText - 1] = '\0';
  }
  return tText;
}

// Spins on getTime and keeps the processor busy; a wait of zero or less returns at once.
void waitTime(int32_t hundredths) {
  if (hundredths < 1) return;
  uint32_t start = getTime();
  while (getTime() - start < static_cast<uint32_t>(hundredths)) {
  }
}

void resetTimer() { gTimer = TimerState{}; }
