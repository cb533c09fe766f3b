#pragma once
#include <cstdint>

// The user-interrupt check, polled once per unit of long work. With the
// quit-on-key flag set, a waiting key ends the program with code 9.
void initCheckIntr(int32_t quitOnKey);
void checkIntr();
int32_t userInterrupted();

// The 16-bit tool's keyboard-break handler (Ctrl-C ends with code 9).
void ourInit();
int32_t userBreak();
