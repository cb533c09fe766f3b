#pragma once
#include <cstdint>
#include <vector>

// Lays the rendered pixels (associated colour) over a background given in
// straight colour: out = pixel + background * (1 - pixel alpha).
void compositeOver(std::vector<uint8_t>* rgba, const uint8_t background[4]);

// Writes rendered pixels (associated colour, top row first) as an RGBA PNG
// of straight colour, the form PNG viewers expect, to the open file fd
// (left open). 0, or 1 after a message naming program, outName and the
// reason.
int writeRenderPng(const char* program, int fd, const char* outName, int width, int height,
                   std::vector<uint8_t> rgba);
