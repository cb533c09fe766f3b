/*
 * Answers int 10h calls made with a register record. videoInterrupt goes through the vector in
 * gBios, initially videoBios, which opens the screen, dispatches on AH and puts results back into
 * the same record. Mode, banks, DAC and pixels go to the mapped screen file and so outlive the
 * process, while the vector and configuration in gBios belong to this process. Larger results
 * travel through conventional memory, where a null from lowMemPtr becomes kVesaFailed or, for the
 * DAC functions, a quiet return.
 */
#include "platform/video_bios.h"

#include <cstring>

#include "platform/video_lowmem.h"
#include "platform/video_screen.h"

namespace {
constexpr uint16_t kVgaMode = 0x13;
constexpr uint16_t kBlockBytes = 256;

struct BiosState {
  VideoAdapterConfig config;
  VideoHandler vector = videoBios;
};
BiosState gBios;

void store16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
// Real-mode order, offset before segment: C000:0040 is stored as 40 00 00 C0.
void storeFar(uint8_t* p, uint16_t segment, uint16_t offset) {
  store16(p, offset);
  store16(p + 2, segment);
}

uint8_t lowByte(uint16_t v) { return static_cast<uint8_t>(v); }
uint8_t highByte(uint16_t v) { return static_cast<uint8_t>(v >> 8); }

// Mode 0x13 is in kVideoModes but is no VESA mode, so it is refused here. The default missingMode
// of 0 matches no table entry and hides nothing.
bool listedVesaMode(uint16_t mode) {
  for (const VideoMode& m : kVideoModes)
    if (m.mode == mode && mode != kVgaMode) return mode != gBios.config.missingMode;
  return false;
}

// The real-mode buffer ES:DI (DI being the low 16 bits of EDI).
uint8_t* esDi(const VideoRegs* r, uint32_t bytes, LowAccess access) {
  return lowMemPtr(linearOf(r->es, static_cast<uint16_t>(r->edi)), bytes, access);
}

// The banks and the palette are reset even when keepMemory is set; only the pixels survive.
void enterMode(VideoScreen* screen, uint16_t mode, bool keepMemory) {
  setScreenMode(screen, mode);
  setScreenBank(screen, 0, 0);
  setScreenBank(screen, 1, 0);
  loadDefaultDac(screen);
  if (!keepMemory) std::memset(screen->memory, 0, kVideoMemoryBytes);
}

uint16_t vesaInfo(VideoRegs* r) {
  uint8_t* b = esDi(r, kBlockBytes, LowAccess::kWrite);
  if (b == nullptr) return kVesaFailed;
  std::memset(b, 0, kBlockBytes);
  std::memcpy(b + vbe_at::signature, gBios.config.signature, 4);
  store16(b + vbe_at::version, 0x0102);
  storeFar(b + vbe_at::oemString, kVideoRomSegment, kVideoRomOemString);
  storeFar(b + vbe_at::modeList, kVideoRomSegment, kVideoRomModeList);
  // Counted in 64 KB units: 4 MB gives 64.
  store16(b + vbe_at::memory64KB, static_cast<uint16_t>(kVideoMemoryBytes >> 16));
  return kVesaOk;
}

// The mode is checked before the caller's buffer is touched. A disabled mode still gets a complete
// block, with only attribute bit 0 clear.
uint16_t vesaModeInfo(VideoRegs* r) {
  const VideoAdapterConfig& c = gBios.config;
  uint16_t width, height;
  if (!listedVesaMode(r->cx) || !videoModeSize(r->cx, &width, &height)) return kVesaFailed;
  uint8_t* b = esDi(r, kBlockBytes, LowAccess::kWrite);
  if (b == nullptr) return kVesaFailed;
  std::memset(b, 0, kBlockBytes);
  // supported, extended information, colour, graphics
  store16(b + vmi_at::attributes, r->cx == c.disabledMode ? 0x001A : 0x001B);
  b[vmi_at::winAAttributes] = c.winAAttributes;
  b[vmi_at::winBAttributes] = c.winBAttributes;
  store16(b + vmi_at::granularityKB, c.granularityKB);
  store16(b + vmi_at::windowKB, c.windowKB);
  store16(b + vmi_at::winASegment, c.winASegment);
  store16(b + vmi_at::winBSegment, c.winBSegment);
  store16(b + vmi_at::bytesPerLine, width);
  store16(b + vmi_at::width, width);
  store16(b + vmi_at::height, height);
  b[22] = 8;   // character cell
  b[23] = 16;
  b[24] = 1;   // planes
  b[25] = 8;   // bits per pixel
  b[26] = 1;   // banks
  b[27] = 4;   // packed pixel
  // Whole screens that fit in video memory, less one: 640 x 480 takes 307200 bytes, 13 fit, so 12
  // is stored. The largest mode fits once and gives 0, so this does not wrap.
  b[29] = static_cast<uint8_t>(kVideoMemoryBytes / (uint32_t{width} * height) - 1);
  b[30] = 1;
  return kVesaOk;
}

uint16_t vesaSetMode(VideoRegs* r, VideoScreen* screen) {
  uint16_t mode = r->bx & 0x3FFF;
  if (r->bx & 0x4000) return kVesaFailed;  // no linear frame buffer
  // Mode 0x13 is accepted ahead of the VESA tests, so missingMode and disabledMode do not affect
  // it.
  bool usable = mode == kVgaMode || (listedVesaMode(mode) && mode != gBios.config.disabledMode);
  if (!usable) return kVesaFailed;
  enterMode(screen, mode, (r->bx & 0x8000) != 0);
  return kVesaOk;
}

uint16_t vesaWindow(VideoRegs* r, VideoScreen* screen) {
  const VideoAdapterConfig& c = gBios.config;
  int window = lowByte(r->bx);
  if (window > 1) return kVesaFailed;
  // BH = 1 reads the bank and works even for a window whose attributes say it is absent; BH = 0
  // sets it.
  if (highByte(r->bx) == 1) {
    r->dx = screenBank(screen, window);
    return kVesaOk;
  }
  if (highByte(r->bx) != 0) return kVesaFailed;
  uint8_t attributes = window == 0 ? c.winAAttributes : c.winBAttributes;
  if ((attributes & 1) == 0) return kVesaFailed;
  // DX counts granularity units, and the 64-bit product cannot overflow. At 64 KB, bank 63 is the
  // last accepted, since 64 * 65536 is already the memory size.
  if (uint64_t{r->dx} * c.granularityKB * 1024 >= kVideoMemoryBytes) return kVesaFailed;
  setScreenBank(screen, window, r->dx);
  return kVesaOk;
}

void vesaCall(VideoRegs* r, VideoScreen* screen) {
  if (!gBios.config.vesaPresent) return;  // AX comes back unchanged
  if (gBios.config.failingFunction != 0 && r->ax == gBios.config.failingFunction) {
    r->ax = kVesaFailed;
    return;
  }
  switch (r->ax) {
    case 0x4F00: r->ax = vesaInfo(r); break;
    case 0x4F01: r->ax = vesaModeInfo(r); break;
    case 0x4F02: r->ax = vesaSetMode(r, screen); break;
    case 0x4F03: r->bx = screenMode(screen); r->ax = kVesaOk; break;
    case 0x4F05: r->ax = vesaWindow(r, screen); break;
    default: r->ax = 0x0100; break;  // AL not 4Fh: function not supported
  }
}

// `write` is seen from the DAC, so writing it means reading the caller's buffer. A block running
// past the last entry is cut short: BX = 250 with CX = 10 moves 6 entries.
void dacBlock(VideoRegs* r, VideoScreen* screen, bool write) {
  uint32_t start = r->bx, count = r->cx;
  if (start >= 256) return;
  if (count > 256 - start) count = 256 - start;
  uint8_t* buffer = lowMemPtr(linearOf(r->es, r->dx), 3 * count,
                              write ? LowAccess::kRead : LowAccess::kWrite);
  if (buffer == nullptr) return;
  uint8_t* dac = screen->dac + 3 * start;
  if (write) {
    for (uint32_t i = 0; i < 3 * count; ++i) dac[i] = buffer[i] & 0x3F;
  } else {
    std::memcpy(buffer, dac, 3 * count);
  }
}
}  // namespace

// Opening with create set means that even a query such as 0Fh makes the screen file when there is
// none. An AH not handled leaves the record as it was.
void videoBios(VideoRegs* r) {
  VideoScreen* screen = openVideoScreen(true);
  if (screen == nullptr) return;  // no screen: nothing answers
  switch (highByte(r->ax)) {
    case 0x00:
      if ((lowByte(r->ax) & 0x7F) == kVgaMode) enterMode(screen, kVgaMode, (r->ax & 0x80) != 0);
      break;
    case 0x0F: {
      uint16_t mode = screenMode(screen);
      // AH is the number of text columns, and AL has room for only the low byte of the mode: 0x101
      // gives AX = 5001h.
      r->ax = static_cast<uint16_t>((mode == kVgaMode ? 40 : 80) << 8 | lowByte(mode));
      r->bx &= 0x00FF;
      break;
    }
    case 0x10:
      if (r->ax == 0x1012) dacBlock(r, screen, true);
      if (r->ax == 0x1017) dacBlock(r, screen, false);
      break;
    case 0x4F: vesaCall(r, screen); break;
    default: break;
  }
}

void videoInterrupt(VideoRegs* regs) { gBios.vector(regs); }
VideoHandler getVideoVector() { return gBios.vector; }
// The vector is never null, so videoInterrupt can call it without a test.
void setVideoVector(VideoHandler handler) { gBios.vector = handler != nullptr ? handler : videoBios; }

const VideoAdapterConfig& videoAdapterConfig() { return gBios.config; }
// The configuration is copied, so the caller's object need not outlive the call.
void setVideoAdapterConfig(const VideoAdapterConfig* config) {
  gBios.config = config != nullptr ? *config : VideoAdapterConfig{};
}
