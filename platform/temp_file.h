#pragma once
// Output files that appear complete or not at all. The file is written under
// a fresh hidden name beside its final one, made with mkstemp (so no file or
// link planted under a guessable name is ever opened), and renamed into place
// once it is synced to disk. Every temporary file (and temporary directory)
// of the process is kept in a table that an exit routine or a signal can
// clear, so that an interrupted program leaves none behind.

// An output being written. fd stays the caller's to close (or the image's
// that took it), after commitTempFile or discardTempFile.
struct TempFile {
  int fd = -1;
  int slot = -1;  // in the process's table; -1 when none
};

// Makes the temporary file for finalName in finalName's directory, named
// ".<base>.tmp.<host>.<pid>.XXXXXX", with the permissions a plain create
// gives (0666 less the umask). A final name that exists and is not a regular
// file or a link (a device such as /dev/null), or that names one of the
// process's descriptors (/dev/stdout, /dev/fd/N, /proc/self/fd/N), is opened
// and written as it is. 0, or the errno value of the failure.
int createTempFile(const char* finalName, TempFile* file);

// Makes the file final: syncs it, renames it over the final name and syncs
// the directory. 0, or the errno value (the temporary file is removed then).
// The descriptor is left open.
int commitTempFile(TempFile* file);

// Removes the temporary file; the descriptor is left open.
void discardTempFile(TempFile* file);

// The final name of an open temporary file, and its temporary name (the
// final name itself for a device written in place); null for none.
const char* tempFileFinalName(const TempFile* file);
const char* tempFileName(const TempFile* file);

// The descriptor of the temporary file of this process named name, or -1:
// code that is handed the name opens the file it already has, not whatever
// the name means by then.
int tempFileDescriptor(const char* name);

// A write to fd failed with errno value err; remembered when fd writes one
// of the temporary files (through any descriptor).
void noteWriteFailure(int fd, int err);

// The first temporary file whose writes failed: its final name and the errno
// value. False when none failed.
bool tempWriteFailure(const char** finalName, int* err);

// A directory of the process's own temporary files: removed with what is
// in it (a few levels deep) by discardAllTempFiles and on a signal. 0, or 1
// when the table is full (it is then not removed on a signal).
int registerTempDir(const char* path);
void unregisterTempDir(const char* path);

// Removes every temporary file and directory still in the table (for exit
// routines).
void discardAllTempFiles();

// SIGINT, SIGTERM, SIGHUP and SIGABRT remove the temporary files and
// directories and then end the process as the signal would have (a handler
// installed before runs after the removal). Async-signal-safe calls only.
void installTempFileCleanup();
