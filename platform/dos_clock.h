#pragma once
#include <cstdint>

// The clock services the programs were written against: the C library's
// millisecond clock since program start, and the time of day and date.

struct DosTime { int hours, minutes, seconds, hundredths; };
struct DosDate { int year, month, day; };  // month 1..12

uint32_t clockMillis();  // milliseconds since the process began, wrapping
DosTime dosGetTime();    // local time of day
DosDate dosGetDate();    // local date
