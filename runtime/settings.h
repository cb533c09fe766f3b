#pragma once
// Settings: the environment first, then the file "rend.env" at the root of
// the drive (here the root of the file system).

// A value from the file stays valid until the same thread's next lookup.
const char* ourGetEnv(const char* name);           // value or null
const char* getDefault(const char* name, const char* fallback);

const char* settingsFilePath();                    // "/rend.env"
void setSettingsFilePath(const char* path);        // tests (copied); null restores
