#pragma once
#include <cstdint>

#include "platform/video_bios.h"

// The mode geometry of the banked video memory, as the display object that
// set the mode found it, with the bank it last put in each window.

struct VesaGeometry;
using PixAddrFn = uint32_t (*)(VesaGeometry* g, int32_t x, int32_t y, int16_t window);
using RowAddrFn = uint32_t (*)(VesaGeometry* g, int32_t x, int32_t y, int16_t window, uint32_t* bytesLeft);

struct VesaGeometry {
  int32_t currentMode = -1;
  int16_t winShift = 16;
  uint32_t winMask = 0xFFFF;
  uint32_t winBytes = 0x10000;
  uint32_t winBase[2] = {0xA0000, 0};
  int16_t readWindow = 0, writeWindow = 0;
  uint32_t bytesPerLine = 0;
  // One remembered bank per window: with reading and writing through
  // different windows, a bank set on one says nothing about the other.
  int32_t currentBank[2] = {-1, -1};
  PixAddrFn pixAddr = nullptr;
  RowAddrFn rowAddr = nullptr;
  bool vesaPresent = false;
  uint8_t vesaInfo[256] = {};
  uint32_t oemString = 0, modeList = 0;  // the info block's far pointers as addresses
  uint8_t modeInfo[255] = {};
};

// Takes the video-interrupt hook away again, as at program start (tests).
void resetVideoHook();

// Raw screen coordinates (column, row from the top). The bank of the window
// is switched when it differs from the remembered one.
uint32_t pixAddrNk(VesaGeometry* g, int32_t x, int32_t y, int16_t window);
uint32_t pixAddr64k(VesaGeometry* g, int32_t x, int32_t y, int16_t window);
uint32_t rowAddrNk(VesaGeometry* g, int32_t x, int32_t y, int16_t window, uint32_t* bytesLeft);
uint32_t rowAddr64k(VesaGeometry* g, int32_t x, int32_t y, int16_t window, uint32_t* bytesLeft);

// The video-interrupt hook of the 32-bit programs: VESA calls get the
// transfer buffer's linear address in EDI turned into ES:DI. The hook is the
// adapter's, one per program, installed when a display is set up.
void int10VESA(VideoRegs* regs);
void initIntHandler();
void freeIntHandler();

// Host bytes of video memory at an address from the routines above.
uint8_t* videoBytes(uint32_t address, uint32_t count, bool write);
