/*
 * Uptime is taken from the steady clock, so a change of the system time cannot move it, while date
 * and time of day share one helper that reads the wall clock as local time.
 */
#include "platform/dos_clock.h"

#include <chrono>
#include <ctime>

namespace {
const auto kProcessStart = std::chrono::steady_clock::now();

std::tm localNow(long* micros) {
  auto now = std::chrono::system_clock::now();
  auto us = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
  std::time_t secs = static_cast<std::time_t>(us / 1000000);
  if (micros) *micros = static_cast<long>(us % 1000000);
  std::tm tm{};
  localtime_r(&secs, &tm);
  return tm;
}
}  // namespace

uint32_t clockMillis() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - kProcessStart).count();
  // The count wraps after 2^32 ms, about 49.7 days.
  return static_cast<uint32_t>(ms);
}

DosTime dosGetTime() {
  long us = 0;
  std::tm tm = localNow(&us);
  // 987654 microseconds give 98 hundredths.
  return {tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(us / 10000)};
}

DosDate dosGetDate() {
  std::tm tm = localNow(nullptr);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}
