#pragma once
#include <cstdint>

// Accounted memory: every block carries its requested size, so the bytes in
// use (byteCnt) and their peak (highCnt) are known at every time stamp.
// getBytes never returns null: running out ends the program with code 1.
// The counts are the process's, kept exactly when threads allocate at once.

void* getBytes(uint32_t size);
void* getLBytes(uint32_t size);
void freeBytes(void* block);
int getBytesTrap(const char* caller, const char* what, uint64_t size);
uint64_t maxRequestBytes();  // largest request getBytesTrap accepts

uint32_t byteCnt();
uint32_t highCnt();
void resetHighCnt();  // tests

// Fuzz harnesses: while tracking is on, every block handed out is recorded
// until it is freed, so that what an exit in the middle of a run leaves
// behind (blocks only the abandoned stack knew) can be freed afterwards.
// Turning tracking on forgets earlier records; freeTrackedBytes frees every
// block still recorded.
void trackBytes(bool on);
void freeTrackedBytes();
