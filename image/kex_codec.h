#pragma once
#include <cstdint>

#include "image/kex_image.h"

// The per-format item codecs behind the six pixel methods. Readers return
// what they produced or one of the faults below; writers 0 or kCodecNoSlot.
// The method that called them prints the message.
inline constexpr int kCodecMissingItem = -1;  // the data ended (or the colour map did)
inline constexpr int kCodecRunTooLong = -2;   // a stored run reaches past the wanted pixels
inline constexpr int kCodecNoSlot = 1;

inline bool samePixel(const SbRun& run, const uint8_t* p) {
  return run.r == p[0] && run.g == p[1] && run.b == p[2] && run.a == p[3];
}
inline SbRun runOf(const uint8_t* p, int16_t count) { return SbRun{p[0], p[1], p[2], p[3], count}; }
inline void putPixel(uint8_t* out, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  out[0] = r;
  out[1] = g;
  out[2] = b;
  out[3] = a;
}

// 4-byte pixels: stored formats 2, 21, 22, 23, 27.
int pixToRgba8(KEXImage* image, int32_t n, uint8_t* rgba8);
int pixToSbrun(KEXImage* image, int32_t n, SbRun* runs);
int pixFromRgba8(KEXImage* image, int32_t n, const uint8_t* rgba8);
int pixFromSbrun(KEXImage* image, int32_t m, const SbRun* runs);

// 6-byte runs: stored format 11.
int runToRgba8(KEXImage* image, int32_t n, uint8_t* rgba8);
int runToSbrun(KEXImage* image, int32_t n, SbRun* runs);
int runFromRgba8(KEXImage* image, int32_t n, const uint8_t* rgba8);
int runFromSbrun(KEXImage* image, int32_t m, const SbRun* runs);

// 2-byte index runs: stored formats 12 and 13.
int indexToRgba8(KEXImage* image, int32_t n, uint8_t* rgba8);
int indexToSbrun(KEXImage* image, int32_t n, SbRun* runs);
int indexToTbrun(KEXImage* image, int32_t n, TbRun* runs);
int indexFromTbrun(KEXImage* image, int32_t m, const TbRun* runs);

// Colour-map rows: stored format 20.
int cmapToRgba8(KEXImage* image, int32_t n, uint8_t* rgba8);
int cmapToSbrun(KEXImage* image, int32_t n, SbRun* runs);
int cmapFromRgba8(KEXImage* image, int32_t n, const uint8_t* rgba8);
int cmapFromSbrun(KEXImage* image, int32_t m, const SbRun* runs);

// Byte tables: stored format 24.
int byteToRgba8(KEXImage* image, int32_t n, uint8_t* rgba8);
int byteToSbrun(KEXImage* image, int32_t n, SbRun* runs);
