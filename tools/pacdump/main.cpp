/*
 * Command line of the packet lister: parseArgs fills a PacdumpOptions, pacdump does the work, and
 * its result becomes the exit status. Bad arguments and -h end the run inside parseArgs through
 * the usage routine.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/error.h"
#include "runtime/exit.h"
#include "tools/pacdump/pac_dump.h"

namespace {
// Ends the run itself, so the help options also exit with kUsageExit.
void pacdumpUsage() {
  Error("usage: pacdump [-n] [-x] [-M match] file\n");
  Error("  Lists the packets of a packet file (\"-\": standard input), one line each\n");
  Error("  with its offset in the file that holds it.\n");
  Error("  -n        show include packets without reading the files they name\n");
  Error("  -x        hex dump the bodies of packets\n");
  Error("  -M match  list only the packets the match string selects, e.g. \"M=10\",\n");
  Error("            \"^M=10\", \"M=16 m=1\"; words are M|major, m|minor, v|value =number[/mask]\n");
  Error("  Included files are looked for along PACPATH.\n");
  Error("  Exit codes: 0 all read, 2 bad usage, 3 input or match string unusable,\n");
  Error("  4 the file (or an included one) is damaged or an include is missing.\n");
  ourExit(kUsageExit);
}

// format must hold exactly one %s for arg; a caller with nothing to show passes an empty string.
[[noreturn]] void badUsage(const char* format, const char* arg) {
  Error(format, arg);
  usage();
}

void parseArgs(int argc, char** argv, PacdumpOptions* options) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    // A lone "-" is an input name, not an option. Options may stand before or after the name.
    if (arg[0] != '-' || arg[1] == '\0') {
      if (options->inName != nullptr) badUsage("pacdump: more than one input file ('%s')\n", arg);
      options->inName = arg;
      continue;
    }
    if (std::strcmp(arg, "-n") == 0) {
      options->followIncludes = false;
    } else if (std::strcmp(arg, "-x") == 0) {
      options->dump.hexBodies = true;
    } else if (std::strcmp(arg, "-M") == 0) {
      if (i + 1 >= argc) badUsage("pacdump: %s needs a match string\n", arg);
      // Takes the next argument whatever it looks like, even one starting with '-', and steps i
      // past it.
      options->matchString = argv[++i];
    } else if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0) {
      usage();
    } else {
      badUsage("pacdump: unknown option '%s'\n", arg);
    }
  }
  if (options->inName == nullptr) badUsage("pacdump: no input file%s\n", "");
}
}  // namespace

int main(int argc, char** argv) {
  // Must come before parseArgs, whose errors end in usage().
  setUsageRoutine(pacdumpUsage);
  // Lines and messages interleave in the order they happened.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  PacdumpOptions options;
  parseArgs(argc, argv, &options);
  ourExit(pacdump(options, stdout));
}
