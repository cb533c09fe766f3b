/*
 * Prints a program's banner through Error and ends in usage, which does not return, so version can
 * keep its noreturn promise. The build tag is joined from string literals at compile time, so the
 * pointer buildTag returns stays valid for the whole run.
 */
#include "runtime/version.h"
#include <initializer_list>

#include "runtime/error.h"
#include "runtime/exit.h"

const char* buildTag() {
#if defined(__x86_64__)
#define TAVELLE_CPU "x86_64"
#elif defined(__aarch64__)
#define TAVELLE_CPU "aarch64"
#else
#define TAVELLE_CPU "unknown-cpu"
#endif
#if defined(__clang__)
  return "(" TAVELLE_CPU " Linux, clang " __clang_version__ ")";
#elif defined(__GNUC__)
  return "(" TAVELLE_CPU " Linux, gcc " __VERSION__ ")";
#else
  return "(" TAVELLE_CPU " Linux)";
#endif
}

void version(const char* programName, const char* versionText, const char* extra1,
             const char* extra2, const char* extra3) {
  Error("%s\n", programName);
  Error("\tTavelle %s %s\n", versionText, buildTag());
  for (const char* extra : {extra1, extra2, extra3}) {
    if (extra != nullptr) Error("\t%s\n", extra);
  }
  Error("\tTavelle polygon rendering tools.\n"
        "\tFree to use, copy and change; no warranty of any kind.\n");
  Error("\n");
  usage();
}
