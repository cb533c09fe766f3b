#include <cstdio>
#include <cstring>

#include "display/display.h"
#include "display/vesa.h"
#include "platform/video_lowmem.h"
#include "runtime/error.h"
#include "runtime/memory.h"
#include "runtime/settings.h"

#ifndef TAVELLE_DISPLAY_REAL_MODE
#define TAVELLE_DISPLAY_REAL_MODE 0
#endif

namespace {
// The 16-bit tool calls the BIOS directly with a 768-byte palette buffer; the
// 32-bit programs go through the extender with 12 KB of conventional memory.
constexpr bool kRealMode = TAVELLE_DISPLAY_REAL_MODE != 0;
// A paragraph is 16 bytes: 48 of them make 768 bytes, 768 make 12288.
constexpr uint16_t kLowParagraphs = kRealMode ? 48 : 768;
constexpr const char* kDispName = "VESA SVGA";
constexpr uint16_t kVgaMode = 0x13;
constexpr int kModeListLimit = 4096;  // a list without its end marker stops here

// Looked up by mode number or by exact size. The screen size comes from here and not from the
// BIOS, so a mode without a row cannot be used.
struct ModeRow {
  int32_t mode, width, height;
};
// The standard modes, then the adapter's modes for today's displays.
constexpr ModeRow kModeTable[] = {
    {0x13, 320, 200},    {0x100, 640, 400},   {0x101, 640, 480},   {0x103, 800, 600},
    {0x105, 1024, 768},  {0x107, 1280, 1024}, {0x120, 1280, 720},  {0x121, 1600, 900},
    {0x122, 1600, 1200}, {0x123, 1920, 1080}, {0x124, 1920, 1200}, {0x125, 2560, 1440},
};

// The adapter's interrupt vector as the program found it.
struct VideoHook {
  bool installed = false;
  VideoHandler previous = nullptr;
};
VideoHook gHook;

uint16_t load16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// A real mode far pointer stores its offset first and its segment second: bytes 00 01 00 C0 mean
// C000:0100.
uint32_t farToLinear(const uint8_t* p) { return linearOf(load16(p + 2), load16(p)); }

const ModeRow* findMode(int32_t mode) {
  for (const ModeRow& row : kModeTable)
    if (row.mode == mode) return &row;
  return nullptr;
}

// A VESA call that passes the transfer buffer.
void vesaBufferCall(Display* d, VideoRegs* r) {
  if (kRealMode) {
    r->es = d->lowSegment;
    r->edi = 0;
  } else {
    r->edi = d->lowBuffer;  // the hook makes ES:DI of it
  }
  videoInterrupt(r);
}

bool modeListed(const VesaGeometry& g, uint16_t mode) {
  uint32_t at = g.modeList;
  for (int i = 0; i < kModeListLimit; ++i, at += 2) {
    const uint8_t* p = lowMemPtr(at, 2, LowAccess::kRead);
    // An unreadable address counts as the end of the list, so the mode is reported as not listed.
    if (p == nullptr) return false;
    uint16_t listed = load16(p);
    if (listed == 0xFFFF) return false;
    if (listed == mode) return true;
  }
  return false;
}

void setBank(VesaGeometry* g, int16_t window, int32_t bank) {
  // Saves a BIOS call while accesses stay within one bank. This holds only as long as bank changes
  // go through here, since the cached number is not checked against the adapter.
  if (bank == g->currentBank[window]) return;
  g->currentBank[window] = bank;
  VideoRegs r;
  r.ax = 0x4F05;
  r.bx = static_cast<uint16_t>(window);  // BH 0: set the window position
  r.dx = static_cast<uint16_t>(bank);
  videoInterrupt(&r);
}

// VESA function 4F00h: whether the BIOS extension answers, and then its
// information block; false after the message when the block is not VESA's.
bool probeVesa(Display* d) {
  VesaGeometry& g = d->vesa;
  VideoRegs r;
  r.ax = 0x4F00;
  vesaBufferCall(d, &r);
  g.vesaPresent = r.ax == kVesaOk;
  if (!g.vesaPresent) return true;
  const uint8_t* info = lowMemPtr(d->lowBuffer, sizeof g.vesaInfo, LowAccess::kRead);
  if (info == nullptr) {
    Error("initDisplay: VESA signature block not found\n");
    return false;
  }
  std::memcpy(g.vesaInfo, info, sizeof g.vesaInfo);
  g.oemString = farToLinear(g.vesaInfo + vbe_at::oemString);
  g.modeList = farToLinear(g.vesaInfo + vbe_at::modeList);
  if (std::memcmp(g.vesaInfo + vbe_at::signature, "VESA", 4) != 0) {
    Error("initDisplay: VESA signature block not found\n");
    return false;
  }
  return true;
}

// The mode the adapter is in: VESA function 4F03h, or BIOS function 0Fh
// without VESA; false after the message.
bool currentMode(const Display* d, int32_t* mode) {
  VideoRegs r;
  if (!d->vesa.vesaPresent) {
    r.ax = 0x0F00;
    videoInterrupt(&r);
    *mode = r.ax & 0xFF;
    return true;
  }
  r.ax = 0x4F03;
  videoInterrupt(&r);
  if (r.ax != kVesaOk) {
    Error("initDisplay: Error reading VESA mode\n");
    return false;
  }
  *mode = r.bx;
  return true;
}

// Puts the adapter in `wanted`, a mode of the table: any but 13h needs VESA
// and a place in its mode list; false after the message.
bool setMode(const Display* d, int32_t wanted) {
  const VesaGeometry& g = d->vesa;
  const auto mode = static_cast<unsigned>(wanted);
  if (wanted != kVgaMode) {
    if (!g.vesaPresent) {
      Error("initDisplay: VESA BIOS Extension not present\n");
      return false;
    }
    if (!modeListed(g, static_cast<uint16_t>(wanted))) {
      Error("initDisplay: VGA card does not support VESA mode (0x%04x)\n", mode);
      return false;
    }
  }
  VideoRegs r;
  if (!g.vesaPresent) {
    r.ax = static_cast<uint16_t>(wanted & 0xFF);  // AH 0: set mode
    videoInterrupt(&r);
    return true;
  }
  r.ax = 0x4F02;
  r.bx = static_cast<uint16_t>(wanted);
  videoInterrupt(&r);
  if (r.ax != kVesaOk) {
    Error("initDisplay: Error initializing VESA mode (0x%04x)\n", mode);
    return false;
  }
  return true;
}

// What the bank-window geometry is made from, as the mode information
// block gives it.
struct WindowFacts {
  uint8_t winAAttr, winBAttr;
  uint32_t granularity, windowKB, segA, segB, bytesPerLine;
};

// Mode 13h has one fixed 64 KB window; the others are asked with VESA
// function 4F01h. False after the message.
bool modeFacts(Display* d, int32_t mode, WindowFacts* f) {
  if (mode == kVgaMode) {
    *f = WindowFacts{7, 0, 64, 64, 0xA000, 0, 320};
    return true;
  }
  VesaGeometry& g = d->vesa;
  VideoRegs r;
  r.ax = 0x4F01;
  r.cx = static_cast<uint16_t>(mode);
  vesaBufferCall(d, &r);
  const uint8_t* info = lowMemPtr(d->lowBuffer, sizeof g.modeInfo, LowAccess::kRead);
  if (r.ax != kVesaOk || info == nullptr) {
    Error("initDisplay: Error getting info about VESA mode (0x%04x)\n", static_cast<unsigned>(mode));
    return false;
  }
  std::memcpy(g.modeInfo, info, sizeof g.modeInfo);
  const uint8_t* m = g.modeInfo;
  if ((load16(m + vmi_at::attributes) & 1) == 0) {
    Error("initDisplay: VESA mode (0x%04x) is disabled\n", static_cast<unsigned>(mode));
    return false;
  }
  f->winAAttr = m[vmi_at::winAAttributes];
  f->winBAttr = m[vmi_at::winBAttributes];
  f->granularity = load16(m + vmi_at::granularityKB);
  f->windowKB = load16(m + vmi_at::windowKB);
  f->segA = load16(m + vmi_at::winASegment);
  f->segB = load16(m + vmi_at::winBSegment);
  f->bytesPerLine = load16(m + vmi_at::bytesPerLine);
  return true;
}

// The bank windows of the mode just set: their step, size and segments, and
// which window reads and which writes; false after the message.
bool readGeometry(Display* d, int32_t mode, const ModeRow& row) {
  WindowFacts f;
  if (!modeFacts(d, mode, &f)) return false;
  VesaGeometry& g = d->vesa;
  g.bytesPerLine = f.bytesPerLine;
  int16_t shift = -1;
  for (int16_t s = 0; s <= 6; ++s)
    if (f.granularity == (1u << s)) shift = static_cast<int16_t>(s + 10);
  if (shift < 0) {
    Error("initDisplay: Unsupported window granularity (%d)\n", static_cast<int>(f.granularity));
    return false;
  }
  // A window smaller than a bank step would leave offsets that no window
  // position reaches.
  if (f.windowKB < f.granularity) {
    Error("initDisplay: Unsupported window size (%d)\n", static_cast<int>(f.windowKB));
    return false;
  }
  if (g.bytesPerLine < static_cast<uint32_t>(row.width)) {
    Error("initDisplay: Unsupported bytes per line (%d)\n", static_cast<int>(g.bytesPerLine));
    return false;
  }
  g.winShift = shift;
  g.winMask = f.granularity * 1024 - 1;
  g.winBytes = f.windowKB * 1024;
  g.winBase[0] = f.segA * 16;
  g.winBase[1] = f.segB * 16;
  bool aReads = (f.winAAttr & 3) == 3, aWrites = (f.winAAttr & 5) == 5;
  bool bReads = (f.winBAttr & 3) == 3, bWrites = (f.winBAttr & 5) == 5;
  g.readWindow = !aReads && bReads ? 1 : 0;
  g.writeWindow = !aWrites && bWrites ? 1 : 0;
  g.pixAddr = f.granularity == 64 ? pixAddr64k : pixAddrNk;
  g.rowAddr = f.granularity == 64 ? rowAddr64k : rowAddrNk;
  g.currentMode = mode;
  // A mode set puts the adapter's banks back to 0.
  g.currentBank[0] = g.currentBank[1] = -1;
  return true;
}

// Checks for the VESA BIOS, sets the wanted mode (the current one for -1)
// and reads the geometry of its bank windows; false after the message.
bool setUpMode(Display* d, int32_t mode) {
  int32_t current;
  if (!probeVesa(d) || !currentMode(d, &current)) return false;
  const int32_t wanted = mode == -1 ? current : mode;
  const ModeRow* row = findMode(wanted);
  if (row == nullptr) {
    Error("initDisplay: VDI does not support SVGA mode (0x%04x)\n", static_cast<unsigned>(wanted));
    return false;
  }
  d->screen.width = d->window.width = row->width;
  d->screen.height = d->window.height = row->height;
  if (wanted != current && !setMode(d, wanted)) return false;
  return readGeometry(d, wanted, *row);
}
}  // namespace

void resetVideoHook() { freeIntHandler(); }

// Returns the linear address of a pixel after moving the window to its bank; x and y must lie on
// the screen. With 640 bytes per line and 4 KB steps, (10, 100) is offset 64010: bank 15,
// remainder 2570. The address holds until the same window moves to another bank.
uint32_t pixAddrNk(VesaGeometry* g, int32_t x, int32_t y, int16_t window) {
  uint32_t offset = static_cast<uint32_t>(y) * g->bytesPerLine + static_cast<uint32_t>(x);
  setBank(g, window, static_cast<int32_t>(offset >> g->winShift));
  return g->winBase[window] + (offset & g->winMask);
}

uint32_t pixAddr64k(VesaGeometry* g, int32_t x, int32_t y, int16_t window) {
  uint32_t offset = static_cast<uint32_t>(y) * g->bytesPerLine + static_cast<uint32_t>(x);
  setBank(g, window, static_cast<int32_t>(offset >> 16));
  return g->winBase[window] + (offset & 0xFFFF);
}

// Also tells how many bytes can be reached before the window ends, which is not the end of the
// bank: a 64 KB window with 4 KB steps and remainder 2570 leaves 62966.
uint32_t rowAddrNk(VesaGeometry* g, int32_t x, int32_t y, int16_t window, uint32_t* bytesLeft) {
  uint32_t offset = static_cast<uint32_t>(y) * g->bytesPerLine + static_cast<uint32_t>(x);
  setBank(g, window, static_cast<int32_t>(offset >> g->winShift));
  *bytesLeft = g->winBytes - (offset & g->winMask);
  return g->winBase[window] + (offset & g->winMask);
}

// A row can straddle two banks. With 640 bytes per line and a 64 KB window, row 102 starts at
// 65280 and has 256 bytes left; the other 384 need a second call with x = 256.
uint32_t rowAddr64k(VesaGeometry* g, int32_t x, int32_t y, int16_t window, uint32_t* bytesLeft) {
  uint32_t offset = static_cast<uint32_t>(y) * g->bytesPerLine + static_cast<uint32_t>(x);
  setBank(g, window, static_cast<int32_t>(offset >> 16));
  *bytesLeft = g->winBytes - (offset & 0xFFFF);
  return g->winBase[window] + (offset & 0xFFFF);
}

// Takes an address from the functions above; count should not exceed the bytes left in the window.
uint8_t* videoBytes(uint32_t address, uint32_t count, bool write) {
  return lowMemPtr(address, count, write ? LowAccess::kWrite : LowAccess::kRead);
}

void int10VESA(VideoRegs* regs) {
  // VESA calls arrive with a linear buffer address in EDI, but the BIOS wants ES:DI. 0x12345
  // becomes segment 0x1234 and offset 5; the mask keeps to the 20 bits of real mode addresses.
  if ((regs->ax & 0x4F00) == 0x4F00) {
    regs->es = static_cast<uint16_t>((regs->edi & 0xFFFF0) >> 4);
    regs->edi &= 0xF;
  }
  if (gHook.previous != nullptr) gHook.previous(regs);
}

void initIntHandler() {
  // A second installation would save this hook as its own predecessor, and int10VESA would then
  // call itself without end.
  if (kRealMode || gHook.installed) return;
  gHook.previous = getVideoVector();
  setVideoVector(int10VESA);
  gHook.installed = true;
}

void freeIntHandler() {
  // Makes repeated calls harmless: a failed initDisplay unhooks, and freeDisplay then does so
  // again.
  if (!gHook.installed) return;
  setVideoVector(gHook.previous);
  gHook.installed = false;
}

const char* getDispName(const Display* display) {
  return display != nullptr ? display->name : kDispName;
}

int initDisplay(Display* display, int32_t mode) {
  // The hook must be in place before setUpMode, whose buffer calls rely on it to form ES:DI.
  initIntHandler();
  if (setUpMode(display, mode)) return 0;
  freeIntHandler();
  return 1;
}

int attachDisplay(Display* display) {
  const char* value = ourGetEnv("WINDOW_REND");
  if (value == nullptr) return initDisplay(display, -1);
  int width = 0, height = 0;
  if (std::sscanf(value, "%d%d", &width, &height) < 2) {
    Error("attachDisplay: WINDOW_REND value garbled\n");
    return 1;
  }
  for (const ModeRow& row : kModeTable)
    if (row.width == width && row.height == height) return initDisplay(display, row.mode);
  Error("attachDisplay: %d x %d resolution - not supported\n", width, height);
  return 1;
}

Display* newDisplay() {
  Display* d = newObjectOf<Display>(freeDisplay);
  uint16_t segment = 0;
  if (dosAllocLow(kLowParagraphs, &segment) != 0) {
    Error("initDisplay: Error allocating low memory buffer\n");
    // Nothing but the object exists yet. Later failures go through freeDisplay, which also returns
    // the buffer, the hook and the colour maps.
    freeObject(d);
    return nullptr;
  }
  d->lowSegment = segment;
  d->lowBuffer = linearOf(segment, 0);
  d->cmapSize = 256;
  d->cmapR = static_cast<uint8_t*>(getBytes(256));
  d->cmapG = static_cast<uint8_t*>(getBytes(256));
  d->cmapB = static_cast<uint8_t*>(getBytes(256));
  if (attachDisplay(d) != 0) {
    freeDisplay(d);
    return nullptr;
  }
  // Taken out first because the assignment below replaces the whole descriptor. Its corners are
  // inclusive: 640 x 480 ends at 639 and 479.
  int32_t w = d->screen.width, h = d->screen.height;
  d->screen = ScreenDesc{w, h, 0, 0, w - 1, h - 1, 4.0f, 3.0f};
  d->window = d->screen;
  d->topRow = static_cast<int16_t>(h - 1);
  d->name = kDispName;
  getColorMap(d, d->cmapR, d->cmapG, d->cmapB, 0, 256);
  d->dispMode = d->filterType = d->dither = -1;
  d->modeItem3 = d->modeItem4 = -1;
  d->minify = -1;  // item 8 below makes it 1 and installs the quick minifier
  d->modeItem5 = d->modeItem6 = 0;
  d->shrink = 0;
  initDispMths(d);
  d->mths.setMode(d, DM_DISPMODE, DM_COLOR);
  d->mths.setMode(d, DM_DITHER, 0);
  d->mths.setMode(d, DM_MINIFY, MINIFY_QUICK);
  d->mths.setMode(d, DM_ITEM4, 0);
  d->mths.setMode(d, DM_ITEM3, 0);
  d->mths.setMode(d, DM_ITEM5, -1);
  d->mths.setMode(d, DM_ITEM6, -1);
  return d;
}

void freeDisplay(Object* object) {
  Display* d = static_cast<Display*>(object);
  if (d->lowSegment != 0) dosFreeLow(d->lowSegment);
  freeIntHandler();
  if (d->cmapR != nullptr) freeBytes(d->cmapR);
  if (d->cmapG != nullptr) freeBytes(d->cmapG);
  if (d->cmapB != nullptr) freeBytes(d->cmapB);
  if (d->refCount < 0) d->refCount = 0;  // released once too often: still freed quietly
  freeObject(d);
}
