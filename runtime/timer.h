#pragma once
#include <cstdint>

// Elapsed time in hundredths of a second and the STAMP time stamps.
void initTime();
uint32_t getTime();
void stamp(const char* label);   // "<secs> secs: <curr> curr, <high> high,  <label>"
const char* asciiTime();         // "%7.2f" seconds; the thread's buffer
const char* asciiDate();         // "Mon dd hh:mm:ss yyyy"; the thread's buffer
void waitTime(int32_t hundredths);

void resetTimer();  // stamps off, as before initTime (tests)
