/*
 * Forwards messages and settings lookups to two replaceable function pointers. Each pointer is
 * atomic by itself, so a thread that calls during an install may meet one new function and one
 * old.
 */
#include "platform/platform_services.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {
void reportToStderr(const char* format, va_list args) { std::vfprintf(stderr, format, args); }
const char* settingFromEnvironment(const char* name) { return std::getenv(name); }

struct PlatformServices {
  std::atomic<PlatformReportFn> report{reportToStderr};
  std::atomic<PlatformSettingFn> setting{settingFromEnvironment};
};
PlatformServices gServices;
}  // namespace

void setPlatformServices(PlatformReportFn report, PlatformSettingFn setting) {
  // Null selects the default, so the calls below find a function to call whatever was passed here.
  gServices.report.store(report != nullptr ? report : reportToStderr, std::memory_order_release);
  gServices.setting.store(setting != nullptr ? setting : settingFromEnvironment, std::memory_order_release);
}

void platformReport(const char* format, ...) {
  va_list args;
  va_start(args, format);
  gServices.report.load(std::memory_order_acquire)(format, args);
  va_end(args);
}

const char* platformSetting(const char* name) { return gServices.setting.load(std::memory_order_acquire)(name); }
