#pragma once

// The exit codes of polyscan, documented with its usage. The libraries
// below end the program with codes of their own as well: 1 when memory runs
// out or a stream cannot be read or written, 9 on a key under -Q, 13 when
// an argument file cannot be used, kCorruptSceneExit (52), kNoLightListExit
// (57), 62 for an undefined display operation and 127 for a bad texture
// list.
inline constexpr int kDoneExit = 0;
inline constexpr int kNoMemoryExit = 1;         // memory, or a thread's state, ran out
inline constexpr int kNoImageExit = 11;         // the image file cannot be created
inline constexpr int kImageWriteExit = 14;      // the image cannot be prepared, written or completed
inline constexpr int kFilterSetupExit = 34;     // the packet filter cannot be made (input, match string)
inline constexpr int kFilterRunExit = 35;       // reading the packets failed
inline constexpr int kBadSpanExit = 50;         // a span's interpolated values or shader unsupported
inline constexpr int kUsageExit = 90;           // usage, the version banner, rows outside the picture
inline constexpr int kBadWindowExit = 91;       // a window the raster cannot hold
inline constexpr int kNoDisplayExit = 92;       // the display cannot be opened
