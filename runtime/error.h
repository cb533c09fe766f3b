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

// A thread may keep its messages for itself: while a capture is set on a
// thread, each of that thread's messages, formatted, goes to
// capture(arg, text) instead of the channel. Returns the previous capture.
struct MessageCapture {
  void (*take)(void* arg, const char* text) = nullptr;
  void* arg = nullptr;
};
MessageCapture captureThreadMessages(MessageCapture capture);

// Forgets the channel decision, so the next message decides again (tests).
void resetErrorChannel();
