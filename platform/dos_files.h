#pragma once
// Open flags as the programs pass them (the DOS C library's values), and the
// call that maps them onto the host's open().

namespace dosf {
inline constexpr int RDONLY = 0x0000;
inline constexpr int WRONLY = 0x0001;
inline constexpr int RDWR = 0x0002;
inline constexpr int ACCMODE = 0x0003;
inline constexpr int APPEND = 0x0008;
inline constexpr int CREAT = 0x0100;
inline constexpr int TRUNC = 0x0200;
inline constexpr int EXCL = 0x0400;
inline constexpr int TEXT = 0x4000;
inline constexpr int BINARY = 0x8000;
}  // namespace dosf

// open() with DOS flags; text and binary mode are the same on this host.
int dosOpen(const char* name, int dosFlags, int permission);
