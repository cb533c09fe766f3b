#pragma once
// Argument files: "-@ name" continues the argument list in a file.

void initAtArgs(int* argc, char*** argv, const char* programName, const char* defaultFile);
void getFileArgs(const char* programName, const char* fileName, int required);
void freeAtArgs();
const char* getPgmName();
const char* getArgv0Name();
