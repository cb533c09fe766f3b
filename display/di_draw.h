#pragma once
#include <cstdint>

#include "display/display.h"

// Device-independent drawing through a display's method slots.

// Clips window B (offset inside screen A) against A into R: 1 when they
// overlap, else 0 (R untouched). Sizes below 1 end the program with code 91.
int clipScreen(ScreenDesc* a, ScreenDesc* b, ScreenDesc* r);

// Minification by the display's shrink factor s (step 2^s): 1 when
// something is left to draw. Quick drops rows that are not multiples of the
// step; smooth draws every row. The buffer variants also compact the rgba8
// pixels of the run in place.
int QminifyRun(Display* d, int16_t* x, int16_t* y, int16_t* count, const void* colour);
int SminifyRun(Display* d, int16_t* x, int16_t* y, int16_t* count, const void* colour);
int QminifyBuf(Display* d, int16_t* x, int16_t* y, int16_t* count, void* buffer);
int SminifyBuf(Display* d, int16_t* x, int16_t* y, int16_t* count, void* buffer);

// The default slots, all through putPix/getPix/fillRow.
void diInitMths(Display* d);
int diClearDisp(Display* d);
int diFillRow(Display* d, int16_t x, int16_t y, int16_t count, const void* colour);
int diPutRow(Display* d, int16_t x, int16_t y, int16_t count, const void* pixels);
int diGetRow(Display* d, int16_t x, int16_t y, int16_t count, void* dest);
int diFillRect(Display* d, const DispRect* rect, const void* colour);
int diFillLine(Display* d, const DispLine* line, const void* colour);  // Bresenham
int diSoftLine(Display* d, const DispLine* line, const void* colour);  // anti-aliased
int diRmwPix(Display* d, int16_t x, int16_t y, int16_t weight, const void* colour);

// Line drawers from a start point: |dx|, |dy|, and the minor-axis step +1/-1.
using LineDrawer = int (*)(Display* d, int16_t x, int16_t y, int16_t adx, int16_t ady, int16_t step,
                           const void* colour);
int doLine(Display* d, const DispLine* line, const void* colour, LineDrawer xMajor, LineDrawer yMajor);
int diFillLineXY(Display* d, int16_t x, int16_t y, int16_t adx, int16_t ady, int16_t step,
                 const void* colour);
int diFillLineYX(Display* d, int16_t x, int16_t y, int16_t adx, int16_t ady, int16_t step,
                 const void* colour);
int diSoftLineXY(Display* d, int16_t x, int16_t y, int16_t adx, int16_t ady, int16_t step,
                 const void* colour);
int diSoftLineYX(Display* d, int16_t x, int16_t y, int16_t adx, int16_t ady, int16_t step,
                 const void* colour);

// Weight of a soft line's pixel at a distance in sixteenths (0..41; 0 beyond).
inline constexpr int kSoftShadeCount = 42;
extern const uint8_t kSoftShade[kSoftShadeCount];
