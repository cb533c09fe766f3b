#pragma once
#include <cstdint>

// The virtual SVGA adapter's video BIOS (interrupt 10h) with its VESA
// extension. Programs reach it the way a DOS extender's real-mode interrupt
// call does: a register record goes through the video interrupt vector, and
// data travel through conventional memory addressed by ES:DI (ES:DX for the
// DAC block functions).
//
// Functions answered: 00h set mode (0x13; bit 7 of AL keeps the memory),
// 0Fh get mode, 1012h/1017h set/read a DAC block (6-bit components),
// 4F00h..4F03h and 4F05h. A VESA function that works returns AX = 004Fh.

struct VideoRegs {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
  uint16_t es = 0;
  uint32_t edi = 0;  // DI for the BIOS; a 32-bit program may put a linear address here
};

using VideoHandler = void (*)(VideoRegs* regs);

void videoBios(VideoRegs* regs);             // the adapter's own handler
void videoInterrupt(VideoRegs* regs);        // int 10h through the vector
VideoHandler getVideoVector();               // the handler in force
void setVideoVector(VideoHandler handler);   // null puts videoBios back

// What the adapter reports about itself. The standard adapter has VESA,
// one 64 KB window A at A000h, 64 KB granularity and 2 MB of memory.
// Tests change it to exercise other window geometries and failures.
struct VideoAdapterConfig {
  bool vesaPresent = true;            // false: the 4Fxxh functions are not answered
  char signature[4] = {'V', 'E', 'S', 'A'};
  uint16_t granularityKB = 64;
  uint16_t windowKB = 64;
  uint8_t winAAttributes = 7;         // bit 0 present, bit 1 readable, bit 2 writable
  uint8_t winBAttributes = 0;
  uint16_t winASegment = 0xA000;
  uint16_t winBSegment = 0;
  uint16_t missingMode = 0;           // left out of the VESA mode list
  uint16_t disabledMode = 0;          // reported with mode attribute bit 0 clear
  uint16_t failingFunction = 0;       // this VESA function (e.g. 0x4F01) answers 014Fh
};

const VideoAdapterConfig& videoAdapterConfig();
void setVideoAdapterConfig(const VideoAdapterConfig* config);  // null: the standard adapter

// The fields of the VESA information block (function 4F00h) and of the mode
// information block (4F01h), by offset; far pointers are offset, segment.
namespace vbe_at {
inline constexpr uint32_t signature = 0, version = 4, oemString = 6, modeList = 14, memory64KB = 18;
}
namespace vmi_at {
inline constexpr uint32_t attributes = 0, winAAttributes = 2, winBAttributes = 3, granularityKB = 4, windowKB = 6,
                          winASegment = 8, winBSegment = 10, bytesPerLine = 16, width = 18, height = 20;
}

inline constexpr uint16_t kVesaOk = 0x004F;
inline constexpr uint16_t kVesaFailed = 0x014F;
// The video ROM holds the OEM string and the VESA mode list.
inline constexpr uint16_t kVideoRomSegment = 0xC000;
inline constexpr uint16_t kVideoRomOemString = 0x00, kVideoRomModeList = 0x40;
