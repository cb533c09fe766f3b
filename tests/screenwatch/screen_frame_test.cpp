/*
 * Checks how screen memory and palette become 8-bit RGB, and that the reported frame size follows
 * the video mode.
 */
#include "tools/common/screen_frame.h"

#include <vector>

#include "watch_fixture.h"

namespace {

// Six bits widen by shifting left two and repeating the top two bits below: 32 gives 128 + 2 =
// 130, and 63 reaches the full 255. The upper two bits of the input are ignored, so 0x40 shows as
// 0.
TEST(DacToByte, SpreadsSixBitsOverEight) {
  struct Case {
    uint8_t dac, shown;
  } cases[] = {{0, 0}, {1, 4}, {31, 125}, {32, 130}, {62, 251}, {63, 255}, {0x40, 0}, {0xFF, 255}};
  for (const Case& c : cases) EXPECT_EQ(dacToByte(c.dac), c.shown) << int(c.dac);
}

using ScreenFrame = WatchTest;

TEST_F(ScreenFrame, ConvertsTheModesPictureThroughThePalette) {
  VideoScreen* s = drawPattern();
  ASSERT_NE(s, nullptr);
  uint16_t width = 0, height = 0;
  ASSERT_TRUE(screenFrameSize(s, &width, &height));
  ASSERT_EQ(width, kWidth);
  ASSERT_EQ(height, kHeight);
  // One spare triple after the frame catches a write past its end.
  std::vector<uint8_t> rgb(size_t{width} * height * 3 + 3, 0xAA);
  convertScreenFrame(s->memory, s->dac, width, height, rgb.data());
  for (const PatternPixel& p : kPatternPixels) {
    const uint8_t* got = &rgb[(size_t{p.y} * width + p.x) * 3];
    EXPECT_EQ((Rgb{got[0], got[1], got[2]}), p.rgb) << p.x << "," << p.y;
  }
  EXPECT_EQ(rgb[rgb.size() - 1], 0xAA);
}

TEST_F(ScreenFrame, FollowsTheModesSize) {
  VideoScreen* s = openVideoScreen(true);
  ASSERT_NE(s, nullptr);
  struct Case {
    uint16_t mode, width, height;
  } cases[] = {{0x13, 320, 200}, {0x101, 640, 480}, {0x103, 800, 600}, {0x105, 1024, 768}};
  // One screen stays open through all modes, so a size left over from the previous mode would fail
  // here.
  for (const Case& c : cases) {
    setScreenMode(s, c.mode);
    uint16_t width = 0, height = 0;
    ASSERT_TRUE(screenFrameSize(s, &width, &height)) << c.mode;
    EXPECT_EQ(width, c.width) << c.mode;
    EXPECT_EQ(height, c.height) << c.mode;
  }
}

}  // namespace
