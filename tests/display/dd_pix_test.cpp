/*
 * Checks the pixel and row routines of an opened display against the bytes in the simulated video
 * memory. The drawing calls count y upwards while rawAt and the memory array count rows from the
 * top, so on 480 rows y becomes 479 - y. The mostly used grey display stores red as the raw byte,
 * which makes a drawn value directly visible. The tests cover clipping, window banks in many
 * geometries, dithering, minification and index mode, all through the method slots in mths.
 */
#include <cstring>
#include <vector>

#include "display_fixture.h"

namespace {

class DdPix : public DisplayTest {
 protected:
  // A grey display: raw byte = red, palette entry i = (i, i, i).
  Display* openGrey(const VideoAdapterConfig& cfg = {}, const char* windowRend = nullptr) {
    // Adapter and WINDOW_REND have to be in place before the display is opened, as opening reads
    // both.
    useAdapter(cfg);
    if (windowRend != nullptr) setenv("WINDOW_REND", windowRend, 1);
    display_ = Ref<Display>(openColourDisplay(0x20));
    // Borrowed: the pointer is good until display_ is given another display or the test ends.
    return display_.get();
  }
  static std::array<uint8_t, 4> grey(uint8_t v) { return {v, 0, 0, 255}; }
  Ref<Display> display_;
};

TEST_F(DdPix, PixelRoundTripWithTheYAxisUp) {
  Display* d = openGrey();
  ASSERT_NE(d, nullptr);
  auto c = grey(200);
  d->mths.putPix(d, 10, 0, c.data());  // bottom row
  d->mths.putPix(d, 639, 479, c.data());
  EXPECT_EQ(rawAt(10, 479), 200);
  EXPECT_EQ(rawAt(639, 0), 200);
  uint8_t got[4] = {1, 1, 1, 1};
  d->mths.getPix(d, 10, 0, got);
  // Reading looks the raw byte up in the palette, so the grey comes back in three channels and the
  // alpha of 255 that was drawn comes back as 0.
  const uint8_t want[4] = {200, 200, 200, 0};
  EXPECT_EQ(std::memcmp(got, want, 4), 0);
  d->mths.getPix(d, 640, 0, got);  // off the screen: zero
  EXPECT_EQ(std::memcmp(got, "\0\0\0\0", 4), 0);
  d->mths.putPix(d, -1, 0, c.data());
  d->mths.putPix(d, 0, 480, c.data());
  EXPECT_EQ(rawAt(639, 479), 0);
}

TEST_F(DdPix, WindowOffsetMovesDrawing) {
  Display* d = openGrey();
  ASSERT_NE(d, nullptr);
  d->window.x = 100;
  d->window.y = 50;
  auto c = grey(9);
  d->mths.fillRow(d, 0, 0, 3, c.data());
  // The window's offset counts upwards like y, so row 0 of the window is raw row 479 - 50 = 429.
  EXPECT_EQ(rawAt(100, 479 - 50), 9);
  EXPECT_EQ(rawAt(102, 429), 9);
  EXPECT_EQ(rawAt(103, 429), 0);
}

TEST_F(DdPix, RowsReachingOffTheScreen) {
  Display* d = openGrey();
  ASSERT_NE(d, nullptr);
  // Fills the bottom row directly, without the routines under test. Pixel x holds x + 1 in its low
  // byte, which differs from the zeros expected off the screen.
  for (int x = 0; x < 640; ++x) openVideoScreen(true)->memory[479 * 640 + x] = static_cast<uint8_t>(x + 1);
  std::vector<uint8_t> row(10 * 4, 0xEE);
  d->mths.getRow(d, -3, 0, 10, row.data());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(row[4 * i], 0) << i;
  // Entry 3 is the first one on the screen, x 0 with value 1, hence i - 2.
  for (int i = 3; i < 10; ++i) EXPECT_EQ(row[4 * i], i - 2) << i;
  std::fill(row.begin(), row.end(), 0xEE);
  d->mths.getRow(d, 635, 0, 10, row.data());
  EXPECT_EQ(row[0], 636 & 0xFF);
  // Entry 4 is x 639, the last pixel of the row. The 0xEE filling shows that the entries after it
  // are really set to zero.
  EXPECT_EQ(row[4 * 4], 640 & 0xFF);
  for (int i = 5; i < 10; ++i) EXPECT_EQ(row[4 * i], 0) << i;
  std::fill(row.begin(), row.end(), 0xEE);
  d->mths.getRow(d, 0, -1, 10, row.data());  // below the screen
  for (uint8_t v : row) EXPECT_EQ(v, 0);
  std::fill(row.begin(), row.end(), 0xEE);
  d->mths.getRow(d, -20, 0, 10, row.data());  // wholly left of it
  for (uint8_t v : row) EXPECT_EQ(v, 0);
}

TEST_F(DdPix, RunsAreClippedLikeTheSink) {
  Display* d = openGrey();
  ASSERT_NE(d, nullptr);
  auto c = grey(50);
  d->mths.fillRow(d, -3, 0, 10, c.data());  // 7 pixels from x = 0
  for (int x = 0; x < 7; ++x) EXPECT_EQ(rawAt(x, 479), 50) << x;
  EXPECT_EQ(rawAt(7, 479), 0);
  d->mths.fillRow(d, 630, 1, 30, c.data());
  EXPECT_EQ(rawAt(639, 478), 50);
  EXPECT_EQ(rawAt(0, 479 - 2), 0);  // no wrap onto the next row
  // Rows above and below the screen, and counts of zero or less, must draw nothing.
  d->mths.fillRow(d, 0, 480, 10, c.data());
  d->mths.fillRow(d, 0, -1, 10, c.data());
  d->mths.fillRow(d, 5, 3, 0, c.data());
  d->mths.fillRow(d, 5, 3, -4, c.data());
  EXPECT_EQ(rawAt(5, 476), 0);
}

// Every mode of the adapter, up to 2560 x 1440: WINDOW_REND selects it, and
// its first and last pixels in video memory are reached through the banks.
TEST_F(DdPix, EveryModeReachesItsCorners) {
  for (const VideoMode& m : kVideoModes) {
    SCOPED_TRACE(testing::Message() << m.width << " x " << m.height);
    resetAdapter();
    std::remove(screenPath().c_str());
    const std::string size = std::to_string(m.width) + " " + std::to_string(m.height);
    Display* d = openGrey({}, size.c_str());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->vesa.currentMode, m.mode);
    EXPECT_EQ(d->screen.width, m.width);
    EXPECT_EQ(d->screen.height, m.height);
    auto top = grey(11), bottom = grey(22);
    // The top row is the start of video memory and the right end of the bottom row is its end, so
    // the two runs touch the first three bytes and the last three.
    d->mths.fillRow(d, 0, static_cast<int16_t>(m.height - 1), 3, top.data());
    d->mths.fillRow(d, static_cast<int16_t>(m.width - 3), 0, 3, bottom.data());
    const uint8_t* memory = openVideoScreen(true)->memory;
    EXPECT_EQ(memory[0], 11);
    EXPECT_EQ(memory[2], 11);
    EXPECT_EQ(memory[size_t{m.width} * m.height - 1], 22);
    // The byte just before the bottom run, which shows that it did not start too early.
    EXPECT_EQ(memory[size_t{m.width} * m.height - 4], 0);
    uint8_t px[4] = {};
    d->mths.getPix(d, static_cast<int16_t>(m.width - 1), 0, px);
    EXPECT_EQ(px[0], 22);
    // Lets this display go before the next turn. Otherwise openGrey would open the new one while
    // the old one is still held, and its release would come afterwards.
    display_ = Ref<Display>();
  }
}

// Small windows and granularities make runs cross window ends.
struct GeometryCase {
  const char* why;
  uint16_t granularityKB, windowKB;
  uint8_t a, b;
  uint16_t segB;
};

TEST_F(DdPix, BankedRunsAndRowsAcrossWindowEnds) {
  const GeometryCase cases[] = {
      {"64 KB", 64, 64, 7, 0, 0},
      {"1 KB granularity", 1, 64, 7, 0, 0},
      {"4 KB granularity, 4 KB window", 4, 4, 7, 0, 0},
      {"1 KB window", 1, 1, 7, 0, 0},
      {"read A, write B", 4, 64, 3, 5, 0xA000},
      {"write A, read B", 64, 64, 5, 3, 0xB000},
      {"only B", 8, 64, 0, 7, 0xA000},
  };
  for (const GeometryCase& g : cases) {
    SCOPED_TRACE(g.why);
    resetAdapter();
    std::remove(screenPath().c_str());
    VideoAdapterConfig cfg;
    cfg.granularityKB = g.granularityKB;
    cfg.windowKB = g.windowKB;
    cfg.winAAttributes = g.a;
    cfg.winBAttributes = g.b;
    cfg.winBSegment = g.segB;
    Display* d = openGrey(cfg, "1280 1024");
    ASSERT_NE(d, nullptr);
    // Row 51 from the top starts at 65280: its run crosses the 64 KB line.
    int16_t y = 1023 - 51;
    // Runs of seven pixels with the values 1 to 183. The 64 KB line lies at x 65536 - 65280 = 256,
    // inside the run from 252 to 258, and the last run starts at 1274 and is clipped to six
    // pixels.
    for (int x = 0; x < 1280; x += 7) {
      auto c = grey(static_cast<uint8_t>(x / 7 + 1));
      d->mths.fillRow(d, static_cast<int16_t>(x), y, 7, c.data());
    }
    auto last = grey(99);
    d->mths.fillRow(d, 1270, 0, 10, last.data());  // the last bytes of the screen
    VideoScreen* s = openVideoScreen(true);
    for (int x = 0; x < 1280; ++x) ASSERT_EQ(s->memory[51 * 1280 + x], x / 7 + 1) << x;
    EXPECT_EQ(s->memory[1280 * 1024 - 1], 99);
    std::vector<uint8_t> row(1280 * 4);
    d->mths.getRow(d, 0, y, 1280, row.data());
    // A single read over the whole row has to switch banks in the middle and carry on at the right
    // entry.
    for (int x = 0; x < 1280; ++x) ASSERT_EQ(row[4 * x], x / 7 + 1) << x;
    // Reading a pixel in another bank, then writing next to where we were.
    uint8_t px[4];
    // The bottom left pixel is at offset 1023 * 1280 = 1309440, far from row 51, so the write that
    // follows has to move its window back.
    d->mths.getPix(d, 0, 0, px);
    EXPECT_EQ(px[0], 0);
    auto c = grey(7);
    d->mths.putPix(d, 3, y, c.data());
    EXPECT_EQ(s->memory[51 * 1280 + 3], 7);
  }
}

TEST_F(DdPix, ReadAfterWriteOnTwoWindows) {
  // Window A only reads, B only writes: a bank set for B says nothing about A.
  VideoAdapterConfig cfg;
  cfg.granularityKB = 4;
  cfg.winAAttributes = 3;
  cfg.winBAttributes = 5;
  cfg.winBSegment = 0xA000;
  Display* d = openGrey(cfg);
  ASSERT_NE(d, nullptr);
  auto c = grey(123);
  d->mths.putPix(d, 0, 0, c.data());  // bottom row: bank 74 of window B
  uint8_t px[4] = {};
  // The pixel is at offset 479 * 640 = 306560, and 306560 / 4096 gives bank 74. Window A has to be
  // moved there too; if one remembered bank stood for both windows, the switch would be skipped
  // and the read would hit another place.
  d->mths.getPix(d, 0, 0, px);
  EXPECT_EQ(px[0], 123);
  std::vector<uint8_t> row(4 * 4);
  d->mths.getRow(d, 0, 0, 4, row.data());
  EXPECT_EQ(row[0], 123);
}

TEST_F(DdPix, DitheredRunsMatchTheDitherer) {
  Display* d = nullptr;
  display_ = Ref<Display>(openColourDisplay(0, true));
  d = display_.get();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->cmapR[5], 255);  // the 252-colour palette
  const uint8_t c[4] = {120, 60, 200, 255};
  d->mths.fillRow(d, 2, 10, 20, c);
  uint8_t want[20];
  // dithRun takes the raw row, 479 - 10 = 469, where fillRow took y 10. The dither pattern depends
  // on the row, so mixing them up gives other values.
  d->mths.dithRun(d, c, want, 20, 2, 469);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(rawAt(2 + i, 469), want[i]) << i;
  // A run of one value would equal itself moved by one pixel.
  EXPECT_NE(std::memcmp(want, want + 1, 8), 0);  // really dithered
  // A single pixel goes through the 252 quantiser, which needs filter type 1.
  d->mths.setMode(d, DM_FILTER, 1);
  d->mths.putPix(d, 0, 0, c);
  const uint8_t white[4] = {255, 255, 255, 0};
  d->mths.putPix(d, 1, 0, white);
  EXPECT_EQ(rawAt(1, 479), 251);
}

TEST_F(DdPix, ShrinkMinifiesRunsAndPixels) {
  Display* d = openGrey();
  ASSERT_NE(d, nullptr);
  // With shrink 1 the columns and rows with even numbers survive, and their coordinates are
  // halved.
  d->shrink = 1;
  auto c = grey(40);
  d->mths.fillRow(d, 3, 6, 4, c.data());  // columns 4, 6 of row 6: x 2..3 of row 3
  EXPECT_EQ(rawAt(2, 476), 40);
  EXPECT_EQ(rawAt(3, 476), 40);
  EXPECT_EQ(rawAt(1, 476), 0);
  EXPECT_EQ(rawAt(4, 476), 0);
  auto odd = grey(41);
  d->mths.fillRow(d, 3, 7, 4, odd.data());  // odd row: dropped
  d->mths.putPix(d, 5, 8, odd.data());      // odd column: absorbed
  d->mths.putPix(d, 6, 8, odd.data());
  // (6, 8) becomes (3, 4), which is raw row 479 - 4 = 475.
  EXPECT_EQ(rawAt(3, 475), 41);
  int count41 = 0;
  VideoScreen* s = openVideoScreen(true);
  for (uint32_t i = 0; i < 640 * 480; ++i) count41 += s->memory[i] == 41;
  // Searching the whole screen shows that the row and the pixel dropped above left no trace
  // anywhere.
  EXPECT_EQ(count41, 1);
  // Smooth minification keeps every row.
  d->mths.setMode(d, DM_MINIFY, MINIFY_SMOOTH);
  auto c3 = grey(42);
  d->mths.fillRow(d, 3, 7, 4, c3.data());
  // Row 7 now becomes row 3 and draws over the 40 that row 6 left there.
  EXPECT_EQ(rawAt(2, 476), 42);
}

TEST_F(DdPix, IndexModeWritesIndices) {
  Display* d = openGrey();
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->mths.setMode(d, DM_DISPMODE, DM_INDEX), 0);
  // A pixel is one byte, so the upper part of the index is lost and 0xA7 is stored. In this mode
  // the buffers hold 16-bit indices, not four bytes per pixel.
  uint16_t index = 0x1A7;
  d->mths.fillRow(d, 0, 0, 2, &index);
  EXPECT_EQ(rawAt(1, 479), 0xA7);
  uint16_t back[3] = {9, 9, 9};
  d->mths.getRow(d, -1, 0, 3, back);
  // The row starts at x -1, so entry 0 is off the screen and is zeroed, and entries 1 and 2 are
  // the two pixels drawn.
  EXPECT_EQ(back[0], 0);
  EXPECT_EQ(back[1], 0xA7);
  EXPECT_EQ(back[2], 0xA7);
}

}  // namespace
