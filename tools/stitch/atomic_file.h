#pragma once
#include <string>

// Pictures are written under a temporary name beside their final one and
// renamed into place when complete, so that a reader (or a rerun looking
// for what is missing) never sees half a file. The name is unique per host
// and process, since many machines may write into one shared directory.
std::string tempNameFor(const std::string& finalName);
// Whether the temporary file for finalName can be made (it is made and
// removed again): 0, or 1 after a message naming program and finalName, so
// that a long render does not start for nothing.
int probeWritable(const char* program, const std::string& finalName);
// Renames temp to finalName; 0, or 1 after a message naming program. The
// temporary file is removed when the rename fails.
int commitFile(const char* program, const std::string& temp, const std::string& finalName);
