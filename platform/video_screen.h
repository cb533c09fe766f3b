#pragma once
#include <cstdint>

// The adapter's state -- current mode, bank registers, DAC and video memory --
// lives in a memory-mapped screen file, so that what one program draws is on
// the screen for the next. Its name is the setting TAVELLE_SCREEN, by default
// $XDG_RUNTIME_DIR/tavelle-screen or /tmp/tavelle-screen-<uid>. A fresh
// screen is in mode 0x101 (640 x 480, 256 colours), all black.
//
// File layout, little-endian: "TVSCREEN", u16 layout version (1) at 8, u16
// mode at 10, u16 bank of window A at 12 and of window B at 14, u32 video
// memory size at 16; the DAC (256 r, g, b triples of 6 bits) at 64; video
// memory at 1024.

// Enough for the largest mode at one byte a pixel.
inline constexpr uint32_t kVideoMemoryBytes = 4u << 20;

// The adapter's modes, all with 256 colours: the VGA mode 0x13 and the VESA
// modes, from the standard ones to the sizes of today's displays.
struct VideoMode {
  uint16_t mode, width, height;
};
inline constexpr VideoMode kVideoModes[] = {
    {0x13, 320, 200},    {0x100, 640, 400},   {0x101, 640, 480},   {0x103, 800, 600},
    {0x105, 1024, 768},  {0x107, 1280, 1024}, {0x120, 1280, 720},  {0x121, 1600, 900},
    {0x122, 1600, 1200}, {0x123, 1920, 1080}, {0x124, 1920, 1200}, {0x125, 2560, 1440},
};
static_assert(uint32_t{2560} * 1440 <= kVideoMemoryBytes);

struct VideoScreen {
  uint8_t* file;    // the whole mapping
  uint8_t* dac;     // 768 bytes
  uint8_t* memory;  // kVideoMemoryBytes
};

// The screen file's name (from the setting, or the default); shared buffer.
const char* videoScreenPath();

// Opens and maps the screen file. With `create`, a missing or empty file
// becomes a fresh screen and a damaged screen file is started afresh (with a
// message); without, both are reported. A file that is no screen file, not a
// regular file of this user, or a symbolic link is reported and left alone.
// Null after the message when the screen cannot be used.
VideoScreen* openVideoScreen(bool create);

// Unmaps the screen; the next use opens it again (tests: "a new program").
void closeVideoScreen();

uint16_t screenMode(const VideoScreen* screen);
void setScreenMode(VideoScreen* screen, uint16_t mode);  // a mode videoModeSize knows
uint16_t screenBank(const VideoScreen* screen, int window);
void setScreenBank(VideoScreen* screen, int window, uint16_t bank);

// Width and height of a mode the adapter has (kVideoModes); false for others.
bool videoModeSize(uint16_t mode, uint16_t* width, uint16_t* height);

// Resets the DAC to the adapter's power-on palette.
void loadDefaultDac(VideoScreen* screen);
