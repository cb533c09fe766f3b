#pragma once
#include <cstdint>

#include "image/image.h"

// The headerless raw rgba8 kind: rows top first, four bytes r, g, b, a per
// pixel, nothing else. The caller supplies xres and yres.
inline constexpr int32_t kPixStreamItems = 256;
inline constexpr int32_t kPixItemBytes = 4;

extern const ImageMethods kPIXMethods;
Image* PIXnewImage();
void PIXfreeImage(Object* image);

int PIXopenImage(Image* image, const char* name, int flags);
int PIXcreatImage(Image* image, const char* name, int flags, int32_t format);
int PIXprepReadImage(Image* image, int32_t level);
int PIXprepWriteImage(Image* image, int32_t level);

int PIXfstrm2rgba8(Image* image, int32_t n, uint8_t* rgba8);
int PIXfstrm2sbrun(Image* image, int32_t n, SbRun* runs);
int PIXrgba82fstrm(Image* image, int32_t n, const uint8_t* rgba8);
int PIXsbrun2fstrm(Image* image, int32_t m, SbRun* runs);
