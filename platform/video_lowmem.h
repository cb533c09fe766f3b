#pragma once
#include <cstdint>

// Conventional memory as the adapter and a DOS extender see it: the first
// megabyte of addresses. 0x00000-0x9FFFF is RAM (DOS hands out blocks of it
// with functions 48h and 49h), 0xA0000-0xBFFFF holds the adapter's video
// memory windows (what they show depends on the bank set through 4F05h), and
// the video ROM follows at C000h.

// DOS 48h: allocates paragraphs (16 bytes each); 0 and the block's segment,
// or 8 (insufficient memory) with the largest free block in *segment.
int dosAllocLow(uint16_t paragraphs, uint16_t* segment);
// DOS 49h: 0, or 9 when the segment is no block's start.
int dosFreeLow(uint16_t segment);

enum class LowAccess { kRead, kWrite };

// A host pointer to `bytes` bytes at a linear address, or null when they are
// not all backed by one RAM, window or ROM area (or a write goes to ROM, or a
// window does not allow the access). Inside a window the bytes are the video
// memory at the window's current bank.
uint8_t* lowMemPtr(uint32_t linear, uint32_t bytes, LowAccess access);

inline constexpr uint32_t linearOf(uint16_t segment, uint16_t offset) {
  return uint32_t{segment} * 16 + offset;
}
