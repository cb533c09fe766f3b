#pragma once
#include <cstdint>

#include "image/image.h"

// The entries of a one-dimensional table file prepared at level 0, read in
// one read: xres x yres entries of entryBytes, padded with the last entry to
// at least kMinTableEntries. Null with "<who>: Error allocating <what>
// memory" or "<who>: Error reading <what> file".
uint8_t* readOneDEntries(Image* image, int32_t entryBytes, const char* who, const char* what);
