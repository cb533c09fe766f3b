#pragma once
#include <cstdio>

#include "platform/video_screen.h"
#include "tools/common/screen_frame.h"

// Writes the current mode's picture, top row first, as an 8-bit RGB PNG.
// 0, or 1 after a message naming `name`.
int writeScreenPng(const VideoScreen* screen, FILE* out, const char* name);
