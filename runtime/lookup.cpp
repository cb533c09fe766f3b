/*
 * Small search and comparison helpers whose results differ in sense: nameCmp gives 0 for equal,
 * bytesMatch gives 1.
 */
#include "runtime/lookup.h"

#include <cstring>

#include "runtime/error.h"

// The first matching pair wins; on failure value is left untouched.
int lookUpII(const IIPair* table, int32_t count, int32_t key, int32_t* value) {
  for (int32_t i = 0; i < count; ++i) {
    if (table[i].key == key) {
      *value = table[i].value;
      return 0;
    }
  }
  Error("lookUpII: key %d not found\n", key);
  return 1;
}

int nameCmp(const char* a, const char* b) {
  auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
  for (;; ++a, ++b) {
    // A name that is only a prefix of the other is unequal.
    if (*a == '\0' || *b == '\0') return *a == *b ? 0 : 1;
    if (*a != *b && fold(static_cast<unsigned char>(*a)) != fold(static_cast<unsigned char>(*b))) return 1;
  }
}

int bytesMatch(const void* a, const void* b, int32_t n) {
  if (n <= 0) return 1;
  return std::memcmp(a, b, static_cast<size_t>(n)) == 0 ? 1 : 0;
}
