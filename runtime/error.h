#pragma once
#include <cstdarg>
#include <cstdio>
#include <string>

// The one message channel. ERROR (environment or rend.env) picks it at the
// first message: unset or "STDERR" standard error, "STDOUT" standard output,
// anything else a log file, truncated first and reopened for every message.
// Messages from several threads come out one after another, never mixed.
void Error(const char* format, ...) __attribute__((format(printf, 1, 2)));
void vError(const char* format, va_list args);

// Argument kinds of a format piece: 0 none, 'i' int, 'l' long, 's' string,
// 'f' double.
const char* parseFmt(const char* format, char* kind);

// Prints the format piece by piece, one argument per piece.
void fprintv(FILE* stream, const char* format, va_list args);

// Bytes of the argument list one piece of the given kind takes in this build.
int fmtArgBytes(char kind);

// While set, messages are appended to text instead of going to the channel
// (a child process whose parent passes them on); nullptr ends it.
void collectErrors(std::string* text);

// Forgets the channel decision, so the next message decides again (tests).
void resetErrorChannel();
