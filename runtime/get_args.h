#pragma once
// Tokenizer for option values holding lists ("a, b,c d"). Works in place:
// separators are overwritten with zeros.

char* getArg(char* text, char** arg);                    // returns the rest or null
int getArgs(char* text, int maximum, char** args);       // count
int getArgv(char* text, int maximum, char** args);       // count, null after the last
char* getArgWt(char* text, char** arg, const char* separators);
int getArgw(char* text, int maximum, char** args, const char* separators);
