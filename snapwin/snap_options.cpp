/*
 * Turns the command line into a SnapOptions in one pass from left to right. Options fetch their
 * values through takeValues, which also moves the loop index past them, and numbers go through
 * atoiValue. A repeated option overwrites its earlier values, while a second output name is an
 * error. A missing name is noticed after the loop.
 */
#include "snapwin/snap_options.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "display/display.h"
#include "runtime/error.h"
#include "runtime/exit.h"
#include "runtime/version.h"
#include "snapwin/snap_exit.h"

int32_t atoiValue(const char* text) {
  // strtol saturates where atoi would overflow.
  long v = std::strtol(text, nullptr, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

namespace {
// The option's values, or the message and the usage text.
char** takeValues(int argc, char** argv, int* i, int count) {
  // The last value sits at *i + count and must lie below argc: -r at index 2 with argc 4 needs
  // indices 3 and 4, so it fails.
  if (*i + count >= argc) {
    Error("snapwin: '%s' more values expected\n", argv[*i]);
    usage();
  }
  // Values are taken without looking at them, so in -o -5 10 the -5 is a number and not an option.
  char** values = argv + *i + 1;
  *i += count;
  return values;
}
}  // namespace

SnapOptions parseSnapArgs(int argc, char** argv) {
  SnapOptions o;
  for (int i = 1; i < argc; ++i) {
    char* a = argv[i];
    if (a[0] != '-' || a[1] == '\0') {
      if (o.outName != nullptr) usage();
      o.outName = a;
      continue;
    }
    // As in the renderer, the letter after the dash names the option.
    switch (a[1]) {
      case 'a':
        // Keeps the low byte: 256 becomes 0 and -1 becomes 255.
        o.alpha = static_cast<uint8_t>(atoiValue(takeValues(argc, argv, &i, 1)[0]) & 0xff);
        break;
      case 'r': {
        char** v = takeValues(argc, argv, &i, 2);
        o.sizeGiven = true;
        o.xRes = atoiValue(v[0]);
        o.yRes = atoiValue(v[1]);
        break;
      }
      case 'o': {
        char** v = takeValues(argc, argv, &i, 2);
        o.offsetGiven = true;
        o.xOff = atoiValue(v[0]);
        o.yOff = atoiValue(v[1]);
        break;
      }
      case 'T':
        o.title = takeValues(argc, argv, &i, 1)[0];
        break;
      case '-':
        version("snapwin", kSnapVersion, getDispName(nullptr), nullptr, nullptr);
      default:
        Error("snapwin: '%s' unknown option\n", a);
        usage();
    }
  }
  if (o.outName == nullptr) usage();
  return o;
}
