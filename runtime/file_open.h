#pragma once
#include <cstdio>

#include "platform/dos_files.h"

// Opening files: plain, along one directory named by a setting, and with "-"
// for standard input or output. Flags are the dosf:: values.

int ourOpen(const char* name, int flags, int permission);
int ourCreat(const char* name, int mode);      // write-only|create|truncate
int path_open(const char* pathVar, const char* name, int flags);
FILE* path_fopen(const char* pathVar, const char* name, const char* mode);

// As above, "-" (or null) meaning a standard stream, with a message on failure.
int openFD(const char* pathVar, const char* name, int flags);
FILE* openFP(const char* pathVar, const char* name, const char* mode);
int creatFD(const char* name, int mode);
