#pragma once
#include <cstdint>

struct IIPair {
  int32_t key;
  int32_t value;
};

// 0 and the value when found; 1 (with a message) when not.
int lookUpII(const IIPair* table, int32_t count, int32_t key, int32_t* value);
// 0 when equal ignoring the case of A-Z only, else 1.
int nameCmp(const char* a, const char* b);
// 1 when the first n bytes are equal, else 0.
int bytesMatch(const void* a, const void* b, int32_t n);
