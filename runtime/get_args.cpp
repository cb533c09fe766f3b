/*
 * Splits a text into arguments by writing zeros into it and returning pointers to the pieces. The
 * text must therefore be writable and outlive the arguments. getArg and getArgWt cut off one
 * argument and return the rest, or null at the end, and the other functions repeat that until the
 * text or the room in args runs out.
 */
#include "runtime/get_args.h"

#include <cstring>

#include "runtime/error.h"

namespace {
bool isBlankOrTab(char c) { return c == ' ' || c == '\t'; }

bool endsArgument(char c) {
  return c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\0';
}

// Reads a quoted argument starting at the quote; false when unbalanced.
bool takeQuoted(char** p, char** arg) {
  char* close = std::strchr(*p + 1, '"');
  if (close == nullptr) {
    Error("error: missing closing quote in argument\n");
    return false;
  }
  *arg = *p + 1;
  *close = '\0';
  *p = close + 1;
  return true;
}
}  // namespace

char* getArg(char* text, char** arg) {
  *arg = nullptr;
  if (text == nullptr) return nullptr;
  char* p = text;
  while (isBlankOrTab(*p)) ++p;
  *arg = p;
  if (*p == '"') {
    if (!takeQuoted(&p, arg)) {
      *arg = nullptr;
      return nullptr;
    }
    while (!endsArgument(*p)) *p++ = '\0';  // text after the closing quote is dropped
  } else {
    while (!endsArgument(*p)) ++p;
  }
  // Saved first, because the zero that ends the argument overwrites it.
  char stop = *p;
  if (stop == '\n' || stop == '\r' || stop == '\0') {
    *p = '\0';
    if (**arg == '\0') *arg = nullptr;
    return nullptr;
  }
  *p++ = '\0';
  // A comma ends exactly one argument, so "a,,b" gives "a", an empty argument and "b".
  if (stop == ',') return p;
  while (isBlankOrTab(*p)) ++p;
  // A comma after blanks belongs to the same separator: "a ,b" gives two arguments, not three.
  if (*p == ',') ++p;
  return p;
}

int getArgs(char* text, int maximum, char** args) {
  int count = 0;
  char* rest = text;
  while (rest != nullptr && count < maximum) {
    char* arg = nullptr;
    rest = getArg(rest, &arg);
    if (arg == nullptr) break;
    args[count++] = arg;
  }
  return count;
}

// The closing null needs a slot of its own, so args must have room for maximum + 1 pointers.
int getArgv(char* text, int maximum, char** args) {
  int count = getArgs(text, maximum, args);
  args[count] = nullptr;
  return count;
}

char* getArgWt(char* text, char** arg, const char* separators) {
  *arg = nullptr;
  if (text == nullptr) return nullptr;
  // The zero is excluded because strchr also finds the terminator of separators, which would carry
  // the scan past the end of the text.
  auto isSep = [separators](char c) { return c != '\0' && std::strchr(separators, c) != nullptr; };
  char* p = text;
  while (isSep(*p)) ++p;
  *arg = p;
  if (*p == '"') {
    if (!takeQuoted(&p, arg)) {
      *arg = nullptr;
      return nullptr;
    }
    while (*p != '\0' && !isSep(*p)) *p++ = '\0';
  } else {
    while (*p != '\0' && !isSep(*p)) ++p;
  }
  if (*p == '\0') {
    if (**arg == '\0') *arg = nullptr;
    return nullptr;
  }
  *p++ = '\0';
  return p;
}

// Runs of separators count as one here: with "," the text "a,,b" gives just "a" and "b". Needs
// maximum + 1 slots, as getArgv does.
int getArgw(char* text, int maximum, char** args, const char* separators) {
  int count = 0;
  char* rest = text;
  while (rest != nullptr && count < maximum) {
    char* arg = nullptr;
    rest = getArgWt(rest, &arg, separators);
    if (arg == nullptr) break;
    args[count++] = arg;
  }
  args[count] = nullptr;
  return count;
}
