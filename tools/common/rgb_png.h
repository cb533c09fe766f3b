#pragma once
#include <cstdint>
#include <cstdio>

// Writes width * height RGB triples, top row first, as an 8-bit RGB PNG.
// 0, or 1 after a message that starts with `program` and names `name`.
int writeRgbPng(FILE* out, uint32_t width, uint32_t height, const uint8_t* rgb,
                const char* program, const char* name);
