#pragma once
#include <cstdint>
#include <cstdio>

#include "platform/video_screen.h"

// The screen as a monitor shows it: each byte of video memory through the
// DAC, 6-bit components spread evenly over 8 bits, rounded (63 becomes 255).
inline uint8_t dacToByte(uint8_t v) { return static_cast<uint8_t>(((v & 0x3F) * 255 + 31) / 63); }

// Writes the current mode's picture, top row first, as an 8-bit RGB PNG.
// 0, or 1 after a message naming `name`.
int writeScreenPng(const VideoScreen* screen, FILE* out, const char* name);
