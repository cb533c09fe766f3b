#pragma once
#include <cstdint>

#include "display/vesa.h"
#include "runtime/object.h"

// The 256-colour SVGA screen as a display object. Coordinates given to the
// pixel, row and drawing methods are window coordinates: column x from the
// window's left edge, row y upwards from its bottom edge.
//
// Pixels: in colour mode (dispMode 0) a pixel is four bytes r, g, b, a; in
// index mode (1) it is a 16-bit colour-map index. Row buffers hold pixels of
// the display's mode back to back.

struct ScreenDesc {
  int32_t width, height;
  int32_t x, y;        // left column, bottom row
  int32_t xmax, ymax;  // x + width - 1, y + height - 1
  float xsize, ysize;  // physical size
};

struct Display;

// A line: x0, y0, x1, y1. A rectangle: top row, bottom row, left, right.
struct DispLine {
  int16_t x0, y0, x1, y1;
};
struct DispRect {
  int16_t top, bottom, left, right;
};

using SetModeMth = int (*)(Display*, int16_t item, int32_t value);
using ReservedMth = int (*)(Display*);
using DithRunMth = int (*)(Display*, const void* colour, uint8_t* dest, int16_t count, int16_t x,
                           int16_t row);
using Color2RawMth = int (*)(Display*, const void* src, uint8_t* dest, int16_t count, int16_t x,
                             int16_t row);
using Raw2ColorMth = int (*)(Display*, const uint8_t* src, void* dest, int16_t count);
using FillRowMth = int (*)(Display*, int16_t x, int16_t y, int16_t count, const void* colour);
using FillLineMth = int (*)(Display*, const DispLine* line, const void* colour);
using FillRectMth = int (*)(Display*, const DispRect* rect, const void* colour);
using ClearDispMth = int (*)(Display*);
using PutPixMth = int (*)(Display*, int16_t x, int16_t y, const void* colour);
using PutRowMth = int (*)(Display*, int16_t x, int16_t y, int16_t count, const void* pixels);
using GetPixMth = int (*)(Display*, int16_t x, int16_t y, void* dest);
using GetRowMth = int (*)(Display*, int16_t x, int16_t y, int16_t count, void* dest);
using RmwPixMth = int (*)(Display*, int16_t x, int16_t y, int16_t weight, const void* colour);
using MinifyRunMth = int (*)(Display*, int16_t* x, int16_t* y, int16_t* count, const void* colour);
using MinifyBufMth = int (*)(Display*, int16_t* x, int16_t* y, int16_t* count, void* buffer);

// The 21 method slots, in order.
struct DispMths {
  SetModeMth setMode;
  ReservedMth reserved2;
  DithRunMth dithRun;
  Color2RawMth color2raw;
  Raw2ColorMth raw2color;
  FillRowMth fillRow;
  ReservedMth reserved7;
  FillLineMth fillLine;
  FillRectMth fillRect;
  ClearDispMth clearDisp;
  PutPixMth putPix;
  PutRowMth putRow;
  ReservedMth reserved13, reserved14;
  GetPixMth getPix;
  GetRowMth getRow;
  ReservedMth reserved17, reserved18;
  RmwPixMth rmwPix;
  MinifyRunMth minifyRun;
  MinifyBufMth minifyBuf;
};

struct Display : Object {
  ScreenDesc screen;   // the whole screen; its rectangle clips every pixel operation
  ScreenDesc window;   // where a program draws or captures
  ScreenDesc view;     // the window clipped to the screen
  int16_t visible;     // 1 when view is not empty (set by the caller)
  int16_t topRow;      // screen height - 1: screen row = topRow - (y + window.y)
  const char* name;
  int16_t cmapSize;
  uint8_t* cmapR;      // the palette last read from or written to the adapter, 8 bits
  uint8_t* cmapG;
  uint8_t* cmapB;
  int16_t dispMode;    // mode item 0
  int16_t filterType;  // item 1
  int16_t dither;      // item 2
  int16_t minify;      // item 8
  int16_t modeItem3, modeItem4;
  int32_t modeItem5, modeItem6;
  int16_t shrink;      // 0..13
  DispMths mths;
  uint32_t lowBuffer;  // transfer buffer in conventional memory (linear address)
  uint16_t lowSegment;
  VesaGeometry vesa;   // the mode's bank windows, set by initDisplay
};

// Display mode items (setMode).
inline constexpr int16_t DM_DISPMODE = 0, DM_FILTER = 1, DM_DITHER = 2, DM_ITEM3 = 3,
                         DM_ITEM4 = 4, DM_ITEM5 = 5, DM_ITEM6 = 6, DM_ITEM7 = 7, DM_MINIFY = 8;
inline constexpr int16_t DM_COLOR = 0, DM_INDEX = 1;
inline constexpr int16_t MINIFY_QUICK = 1, MINIFY_SMOOTH = 2;
inline constexpr int16_t kMaxShrink = 13;

// Attaching (attach_disp.cpp).
Display* newDisplay();                    // count 0, or null after the messages
void freeDisplay(Object* display);        // the release operation
const char* getDispName(const Display* display);  // "VESA SVGA" also for null
int attachDisplay(Display* display);
int initDisplay(Display* display, int32_t mode);  // -1 keeps the current mode

// Methods, colour maps and dithering.
void initDispMths(Display* display);
int updateDispMths(Display* display);
int ddSetMode(Display* display, int16_t item, int32_t value);
int setDispMode(Display* display, int32_t mode);
int setFilterType(Display* display, int16_t type);
int setColorMap(Display* display);
int getColorMap(Display* display, uint8_t* r, uint8_t* g, uint8_t* b, int16_t start,
                int16_t count);
int putColorMap(Display* display, const uint8_t* r, const uint8_t* g, const uint8_t* b,
                int16_t start, int16_t count);

int ddGetPix(Display* display, int16_t x, int16_t y, void* dest);
int ddGetRow(Display* display, int16_t x, int16_t y, int16_t count, void* dest);
int ddPutPix(Display* display, int16_t x, int16_t y, const void* colour);
int ddFillRowD(Display* display, int16_t x, int16_t y, int16_t count, const void* colour);
int ddFillRowN(Display* display, int16_t x, int16_t y, int16_t count, const void* colour);

int color2raw252(Display* display, const void* src, uint8_t* dest, int16_t count, int16_t x,
                 int16_t row);
int dithRun252(Display* display, const void* colour, uint8_t* dest, int16_t count, int16_t x,
               int16_t row);
int color2raw256(Display* display, const void* src, uint8_t* dest, int16_t count, int16_t x,
                 int16_t row);
int raw2color256(Display* display, const uint8_t* src, void* dest, int16_t count);
int index2raw(Display* display, const void* src, uint8_t* dest, int16_t count, int16_t x,
              int16_t row);
int raw2index(Display* display, const uint8_t* src, void* dest, int16_t count);

// Bytes of one pixel in the display's current mode.
inline int pixelBytes(const Display* display) { return display->dispMode == DM_INDEX ? 2 : 4; }

// The placeholder in every slot a display does not provide: reports and
// ends the program with code 62.
template <class... Args>
int undefinedMth(Display*, Args...);
template <class... Args>
void setUndefined(int (*&slot)(Display*, Args...)) {
  slot = undefinedMth<Args...>;
}
template <class... Args>
bool isUndefined(int (*slot)(Display*, Args...)) {
  return slot == undefinedMth<Args...>;
}
[[noreturn]] void reportUndefinedMth();
template <class... Args>
int undefinedMth(Display*, Args...) {
  reportUndefinedMth();
}
