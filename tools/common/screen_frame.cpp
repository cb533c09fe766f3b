/*
 * Reports the current mode's picture size and turns palette-indexed video memory into RGB triples.
 */
#include "tools/common/screen_frame.h"

#include <cstring>

bool screenFrameSize(const VideoScreen* screen, uint16_t* width, uint16_t* height) {
  return videoModeSize(screenMode(screen), width, height);
}

void convertScreenFrame(const uint8_t* memory, const uint8_t* dac, uint16_t width,
                        uint16_t height, uint8_t* rgb) {
  // The palette once per frame, so the pixel loop only copies.
  uint8_t colours[256 * 3];
  for (int i = 0; i < 256 * 3; ++i) colours[i] = dacToByte(dac[i]);
  size_t count = size_t{width} * height;
  // A byte indexes the palette directly: value 2 copies colours[6] to colours[8], and 255 ends at
  // 767, the last entry.
  for (size_t i = 0; i < count; ++i) std::memcpy(rgb + 3 * i, colours + 3 * memory[i], 3);
}
