#pragma once
#include <cstdint>

struct Display;

// The renderer's display and output parameters, named after their keys in
// the parameter file "display.par".
struct DispParams {
  int32_t screenxres, screenyres;        // window size
  int32_t screenxoffset, screenyoffset;  // window position on the screen
  float screenxsize, screenysize;        // physical size
  int16_t screenflag;                    // draw on the display
  int16_t filtertype;                    // a type of display/filter_kinds.h
  int16_t diskflag;                      // write the image file
  const char* diskname;                  // diskNameText, or the caller's own string
  char diskNameText[101];                // a name read from the file or the default
  int16_t reconsflag;
  int16_t ditherflag;
  int32_t shrinkfactor;                  // 0..13
};

// The built-in values: the window and shrink factor from the display, the
// flags on, filter AHNV, no dithering, "IMAGE.6tv".
void defaultDispParams(const Display* display, DispParams* params);

// Defaults, then "display.par" along PRMSPATH when there is one; the window
// and shrink factor are written back into the display. A null display ends
// the program with code 92.
void getDispParams(Display* display, DispParams* params);

// One "key value" setting; 0, or 1 after a message for an unknown key or
// filter type or a window size or offset outside -32767..32767 (the record
// is then unchanged).
int setDispParams(DispParams* params, const char* key, const char* value);
