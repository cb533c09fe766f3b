#pragma once
#include <cstdint>

#include "platform/video_screen.h"

// The screen as a monitor shows it: each byte of video memory through the
// DAC, 6-bit components spread evenly over 8 bits, rounded (63 becomes 255).
inline uint8_t dacToByte(uint8_t v) { return static_cast<uint8_t>(((v & 0x3F) * 255 + 31) / 63); }

// The current mode's picture size; false for a mode that has no picture.
bool screenFrameSize(const VideoScreen* screen, uint16_t* width, uint16_t* height);

// Every mode lays its rows out at its own width from the start of memory:
// `memory` holds width * height bytes, `dac` 768. Writes width * height RGB
// triples, top row first.
void convertScreenFrame(const uint8_t* memory, const uint8_t* dac, uint16_t width,
                        uint16_t height, uint8_t* rgb);
