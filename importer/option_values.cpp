/*
 * Turns command-line words into finite floats, takeVec resting on takeFloats and that on
 * parseFloat.
 */
#include "importer/option_values.h"

#include <cmath>
#include <cstdlib>

#include "runtime/error.h"

bool parseFloat(const char* text, float* out) {
  char* end = nullptr;
  const float v = std::strtof(text, &end);
  // strtof leaves end at text when it read nothing and before the terminator when something
  // trails, as in 1.5x.
  if (end == text || *end != '\0' || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

bool takeFloats(const char* program, int argc, char** argv, int* i, int n, float* out) {
  const char* option = argv[*i];
  // With argc 5 and the option at 3, n = 1 fits and n = 2 does not.
  if (*i + n >= argc) {
    Error("%s: %s needs %d number%s\n", program, option, n, n == 1 ? "" : "s");
    return false;
  }
  for (int k = 0; k < n; ++k) {
    const char* text = argv[++*i];
    if (!parseFloat(text, &out[k])) {
      Error("%s: %s: '%s' is not a number\n", program, option, text);
      return false;
    }
  }
  return true;
}

bool takeVec(const char* program, int argc, char** argv, int* i, Vec3* out) {
  float v[3];
  if (!takeFloats(program, argc, argv, i, 3, v)) return false;
  *out = {v[0], v[1], v[2]};
  return true;
}
