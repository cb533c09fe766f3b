/*
 * Turns the argument list into a CommandLine and settles the number of threads. parseCommandLine
 * walks the arguments once; takeValues moves its index past an option's values, and small
 * converters check the text. Bad input prints a message naming the program and goes to usage,
 * while a bad environment setting only warns and falls back to one thread.
 */
#include "polyscan/options.h"

#include <cctype>
#include <cstring>

#include "display/display.h"
#include "polyscan/polyscan_exit.h"
#include "runtime/at_args.h"
#include "runtime/error.h"
#include "runtime/exit.h"
#include "runtime/settings.h"
#include "runtime/version.h"

namespace {
constexpr const char* kVersionText = "V3.27";

const char* programName() { return getPgmName() != nullptr ? getPgmName() : "polyscan"; }

// atoi, but saturating instead of overflowing on absurd digit strings.
int64_t atoiSaturating(const char* text) {
  const char* p = text;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  int64_t value = 0;
  for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
    value = value * 10 + (*p - '0');
    // Capping after each digit keeps the next multiplication far inside 64 bits. The cap is
    // 2147483648, one past the largest 32-bit value, so 12345678901 ends there and its negative is
    // the smallest 32-bit value. Text without leading digits gives 0.
    if (value > INT64_C(0x7fffffff) + 1) value = INT64_C(0x7fffffff) + 1;
  }
  return negative ? -value : value;
}

// Window sizes and positions are 16-bit on the display; a value that does
// not fit is refused rather than wrapped into a different window.
int16_t windowValue(const char* option, const char* text) {
  int64_t value = atoiSaturating(text);
  // The range is symmetric, so -32768 is refused too. Without the check 40000 would become -25536.
  if (value < -32767 || value > 32767) {
    Error("%s: '%s' value '%s' out of range\n", programName(), option, text);
    usage();
  }
  return static_cast<int16_t>(value);
}

// The values an option takes, after checking that enough follow.
char** takeValues(int argc, char** argv, int* i, int count) {
  // The last value sits at index *i + count, which must be below argc: with argc 4 and the option
  // at 2, one value fits and two do not. The values are not looked at, so a negative number such
  // as -5 is taken as a value and not as an option.
  if (*i + count >= argc) {
    Error("%s: '%s' more values expected\n", programName(), argv[*i]);
    usage();
  }
  char** values = &argv[*i + 1];
  *i += count;
  return values;
}
constexpr int32_t kMaxThreads = 256;

// 1 to kMaxThreads, or 0 for any other text.
int32_t threadCount(const char* text) {
  // Signs, blanks and trailing letters are refused before the conversion, so "+8" and "8x" give 0,
  // as do "0" and "257". Zero can stand for bad text because it is no valid count.
  if (text == nullptr || *text == '\0') return 0;
  for (const char* p = text; *p != '\0'; ++p)
    if (!std::isdigit(static_cast<unsigned char>(*p))) return 0;
  const int64_t n = atoiSaturating(text);
  return n >= 1 && n <= kMaxThreads ? static_cast<int32_t>(n) : 0;
}
}  // namespace

int32_t renderThreads(const CommandLine& cmd) {
  // A count from -j was already checked while parsing and wins without the setting being read.
  if (cmd.threads > 0) return cmd.threads;
  const char* setting = ourGetEnv("POLYSCAN_THREADS");
  if (setting == nullptr) return 1;
  const int32_t n = threadCount(setting);
  if (n == 0) {
    Error("%s: POLYSCAN_THREADS '%s' is no number of threads from 1 to %d - 1 used\n", programName(), setting,
          kMaxThreads);
    return 1;
  }
  return n;
}

void polyscanUsage() {
  Error("Usage:   %s [options] inPacFile [outImgFile]\n", programName());
  Error("options: [-Q] [-R] [-FVX] [-M match] [-f (NULL|NHNV|AHNV|AHSV|0|1|2|3|4)]\n");
  Error("         [-r xRes yRes] [-o xOff yOff] [-k shrink] [-d] [-D] [-p nLines]\n");
  Error("         [-T title] [-E]\n");
  ourExit(kUsageExit);
}

void parseCommandLine(int argc, char** argv, CommandLine* cmd) {
  int positional = 0;
  for (int i = 1; i < argc; ++i) {
    char* arg = argv[i];
    // A lone "-" counts as a file name. The first name is the input, the second the output, and a
    // third ends in usage.
    if (arg[0] != '-' || arg[1] == '\0') {
      if (positional == 0) {
        cmd->inName = arg;
      } else if (positional == 1) {
        cmd->outName = arg;
      } else {
        usage();
      }
      ++positional;
      continue;
    }
    // Only the letter after the dash is examined: "-QR" sets quitOnKey and leaves noScreen alone.
    switch (arg[1]) {
      case 'Q': cmd->quitOnKey = true; break;
      case 'R': cmd->noScreen = true; break;
      case 'E': cmd->noDisk = true; break;
      case 'F': cmd->renderFlags |= RF_NO_SPANS; break;
      case 'V': cmd->renderFlags |= RF_VERBOSE; break;
      case 'X': cmd->renderFlags |= RF_NO_DRAW; break;
      case 'd': cmd->dither = true; break;
      case 'D': cmd->builtInParams = true; break;
      case 'M': cmd->matchString = takeValues(argc, argv, &i, 1)[0]; break;
      case 'p': cmd->progressText = takeValues(argc, argv, &i, 1)[0]; break;
      case 'T': cmd->title = takeValues(argc, argv, &i, 1)[0]; break;
      case 'j': {
        const char* text = takeValues(argc, argv, &i, 1)[0];
        cmd->threads = threadCount(text);
        if (cmd->threads == 0) {
          Error("%s: '-j' takes a number of threads from 1 to %d, not '%s'\n", programName(), kMaxThreads, text);
          usage();
        }
        break;
      }
      case 'f': {
        const char* name = takeValues(argc, argv, &i, 1)[0];
        if (!filterTypeByName(name, &cmd->filterType)) {
          Error("%s: Unknown filtertype '%s'\n", programName(), name);
          usage();
        }
        cmd->filterGiven = true;
        break;
      }
      case 'r': {
        char** v = takeValues(argc, argv, &i, 2);
        // arg was read before takeValues moved the index, so an error message still names the
        // option.
        cmd->xRes = windowValue(arg, v[0]);
        cmd->yRes = windowValue(arg, v[1]);
        cmd->resGiven = true;
        break;
      }
      case 'o': {
        char** v = takeValues(argc, argv, &i, 2);
        cmd->xOff = windowValue(arg, v[0]);
        cmd->yOff = windowValue(arg, v[1]);
        cmd->offsetGiven = true;
        break;
      }
      case 'k': {
        int64_t k = atoiSaturating(takeValues(argc, argv, &i, 1)[0]);
        // Out-of-range values are clamped without a message: 20 becomes 13 and -2 becomes 0.
        cmd->shrink = static_cast<int32_t>(k < 0 ? 0 : k > 13 ? 13 : k);
        cmd->shrinkGiven = true;
        break;
      }
      case '-':
        version("polyscan", kVersionText, getDispName(nullptr), nullptr, nullptr);
      default:
        Error("%s: '%s' unknown option\n", programName(), arg);
        usage();
    }
  }
  // Checked after the loop because options may come before or after the file names.
  if (cmd->inName == nullptr) usage();
}
