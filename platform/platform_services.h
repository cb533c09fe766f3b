#pragma once
#include <cstdarg>

// What the platform's stand-ins borrow from the program above them: its
// message channel and its settings lookup. The runtime installs its own when
// the program starts; until then messages go to standard error and settings
// come from the environment. Installed once, read on any thread.
using PlatformReportFn = void (*)(const char* format, va_list args);
using PlatformSettingFn = const char* (*)(const char* name);
void setPlatformServices(PlatformReportFn report, PlatformSettingFn setting);

void platformReport(const char* format, ...) __attribute__((format(printf, 1, 2)));
const char* platformSetting(const char* name);  // value or null
