#pragma once
// Prints the version banner through Error, then the program's usage (which
// exits). Extra texts may be null.
[[noreturn]] void version(const char* programName, const char* versionText,
                          const char* extra1, const char* extra2, const char* extra3);

// The build tag of the banner: processor family and tool chain.
const char* buildTag();
