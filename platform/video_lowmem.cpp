/*
 * Turns linear addresses into host pointers and hands out paragraph blocks of RAM. lowMemPtr sends
 * a range to the RAM array, to a window onto the screen's video memory or to the ROM image, and
 * gives null for a range that straddles two areas. dosAllocLow and dosFreeLow work on a table of
 * blocks alone and leave the RAM bytes as they are.
 */
#include "platform/video_lowmem.h"

#include <cstring>

#include "platform/video_bios.h"
#include "platform/video_screen.h"

namespace {
constexpr uint32_t kRamEnd = 0xA0000;
constexpr uint32_t kWindowsEnd = 0xC0000;
constexpr uint32_t kRomBytes = 0x100;
constexpr uint16_t kArenaFirst = 0x1000;  // below: DOS and the program itself
constexpr uint16_t kArenaEnd = 0xA000;
constexpr int kMaxBlocks = 32;

struct LowBlock {
  uint16_t segment, paragraphs;
};

struct LowMemory {
  uint8_t ram[kRamEnd];
  uint8_t rom[kRomBytes];
  LowBlock blocks[kMaxBlocks];  // sorted by segment
  int count;
};
LowMemory gLow;

// The ROM is rebuilt at every look so that it follows the adapter's config.
void buildRom() {
  std::memset(gLow.rom, 0, sizeof gLow.rom);
  // The string and its closing zero must end before the mode list at offset 0x40.
  static constexpr char kOem[] = "Tavelle virtual SVGA";
  std::memcpy(gLow.rom + kVideoRomOemString, kOem, sizeof kOem);
  uint8_t* list = gLow.rom + kVideoRomModeList;
  for (const VideoMode& m : kVideoModes) {
    const uint16_t mode = m.mode;
    if (mode == 0x13 || mode == videoAdapterConfig().missingMode) continue;
    list[0] = static_cast<uint8_t>(mode);
    list[1] = static_cast<uint8_t>(mode >> 8);
    list += 2;
  }
  // FFFFh ends the mode list.
  list[0] = list[1] = 0xFF;
}

// The pointer follows the bank set at this moment, so after a bank switch the address has to be
// looked up again.
uint8_t* windowPtr(uint32_t linear, uint32_t bytes, LowAccess access) {
  VideoScreen* screen = openVideoScreen(true);
  if (screen == nullptr) return nullptr;
  if (screenMode(screen) == 0x13) {
    // The VGA mode: one unbanked 64 KB window at A000h.
    uint32_t offset = linear - 0xA0000;
    if (linear < 0xA0000 || offset + uint64_t{bytes} > 0x10000) return nullptr;
    return screen->memory + offset;
  }
  const VideoAdapterConfig& cfg = videoAdapterConfig();
  // Present plus readable is 1 + 2, present plus writable is 1 + 4.
  uint8_t need = access == LowAccess::kRead ? 3 : 5;
  for (int w = 0; w < 2; ++w) {
    uint8_t attributes = w == 0 ? cfg.winAAttributes : cfg.winBAttributes;
    // Both windows may lie at the same segment, one for reading and one for writing; the access
    // then picks between them.
    if ((attributes & need) != need) continue;
    uint32_t base = linearOf(w == 0 ? cfg.winASegment : cfg.winBSegment, 0);
    uint64_t size = uint64_t{cfg.windowKB} * 1024;
    if (linear < base || linear - base + uint64_t{bytes} > size) continue;
    // With bank 2, 64 KB granularity and address A0010h this is 2 * 65536 + 16 = 131088.
    uint64_t at = uint64_t{screenBank(screen, w)} * cfg.granularityKB * 1024 + (linear - base);
    if (at + bytes > kVideoMemoryBytes) return nullptr;  // past the end of video memory
    return screen->memory + at;
  }
  return nullptr;
}
}  // namespace

// First fit: walks the gaps between the sorted blocks, the last one ending at A000h. With one
// block of 10h paragraphs at 1000h, the next starts at 1010h.
int dosAllocLow(uint16_t paragraphs, uint16_t* segment) {
  uint32_t start = kArenaFirst;
  uint32_t largest = 0;
  int at = 0;
  for (; at <= gLow.count; ++at) {
    uint32_t end = at < gLow.count ? gLow.blocks[at].segment : kArenaEnd;
    uint32_t gap = end - start;
    // A request for 0 paragraphs or a full table never stops the loop, so it ends in the failure
    // branch with the largest gap.
    if (gap >= paragraphs && paragraphs > 0 && gLow.count < kMaxBlocks) break;
    if (gap > largest) largest = gap;
    if (at < gLow.count) start = uint32_t{gLow.blocks[at].segment} + gLow.blocks[at].paragraphs;
  }
  if (at > gLow.count) {
    *segment = static_cast<uint16_t>(largest);
    return 8;
  }
  // Inserting at the gap's index keeps the table sorted, which the gap arithmetic above relies on.
  std::memmove(&gLow.blocks[at + 1], &gLow.blocks[at], sizeof(LowBlock) * (gLow.count - at));
  gLow.blocks[at] = {static_cast<uint16_t>(start), paragraphs};
  ++gLow.count;
  *segment = static_cast<uint16_t>(start);
  return 0;
}

int dosFreeLow(uint16_t segment) {
  for (int i = 0; i < gLow.count; ++i) {
    if (gLow.blocks[i].segment != segment) continue;
    std::memmove(&gLow.blocks[i], &gLow.blocks[i + 1], sizeof(LowBlock) * (gLow.count - i - 1));
    --gLow.count;
    return 0;
  }
  return 9;
}

uint8_t* lowMemPtr(uint32_t linear, uint32_t bytes, LowAccess access) {
  // The 64-bit sum keeps a range near the 4 GB limit from wrapping round into RAM.
  uint64_t end = uint64_t{linear} + bytes;
  if (end <= kRamEnd) return gLow.ram + linear;
  if (linear >= kRamEnd && end <= kWindowsEnd) return windowPtr(linear, bytes, access);
  uint32_t rom = linearOf(kVideoRomSegment, 0);
  if (access == LowAccess::kRead && linear >= rom && end <= rom + kRomBytes) {
    buildRom();
    return gLow.rom + (linear - rom);
  }
  return nullptr;
}
