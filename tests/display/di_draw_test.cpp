/*
 * Checks the device-independent drawing routines, which reach the screen through the method slots
 * of a Display. The fixture puts recording functions into the pixel slots, so the tests see both
 * the resulting pixels and the order and number of calls. Clipping is tested on plain ScreenDesc
 * values, without a display. The minification routines change their coordinates in place, so each
 * call starts from fresh copies.
 */
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "display/di_draw.h"
#include "display_fixture.h"

namespace {

// A display made of method slots only, over a small pixel array, that
// records what the drawing routines ask of it.
struct FakeScreen {
  static constexpr int kW = 16, kH = 16;
  uint8_t px[kH][kW][4] = {};
  std::vector<std::pair<int, int>> puts;
  std::vector<std::pair<std::pair<int, int>, int>> blends;  // (x, y), weight
};
// The slot functions receive just a Display, so they find the fake screen through this pointer.
// SetUp points it at the fixture's own screen and TearDown clears it.
FakeScreen* gFake = nullptr;

int fakePut(Display*, int16_t x, int16_t y, const void* colour) {
  // Recorded before the bounds check, so points off the screen are counted although they are not
  // stored.
  gFake->puts.emplace_back(x, y);
  if (x >= 0 && y >= 0 && x < FakeScreen::kW && y < FakeScreen::kH) std::memcpy(gFake->px[y][x], colour, 4);
  return 0;
}
int fakeGet(Display*, int16_t x, int16_t y, void* dest) {
  if (x >= 0 && y >= 0 && x < FakeScreen::kW && y < FakeScreen::kH) std::memcpy(dest, gFake->px[y][x], 4);
  else std::memset(dest, 0, 4);
  return 0;
}
int recordBlend(Display*, int16_t x, int16_t y, int16_t weight, const void*) {
  gFake->blends.push_back({{x, y}, weight});
  return 0;
}

class DiDraw : public testing::Test {
 protected:
  void SetUp() override {
    gFake = &fake_;
    // Goes first because it sets up the slot table; the fakes then take their places in it.
    diInitMths(&d_);
    d_.mths.putPix = fakePut;
    d_.mths.getPix = fakeGet;
    d_.dispMode = DM_COLOR;
    d_.screen = ScreenDesc{FakeScreen::kW, FakeScreen::kH, 0, 0, 15, 15, 4.0f, 3.0f};
  }
  void TearDown() override { gFake = nullptr; }
  using Points = std::vector<std::pair<int, int>>;
  FakeScreen fake_;
  Display d_{};
};

// Leaves xmax and ymax at 0, because clipScreen is expected to work them out.
ScreenDesc desc(int32_t w, int32_t h, int32_t x, int32_t y, float xs = 4.0f, float ys = 3.0f) {
  return ScreenDesc{w, h, x, y, 0, 0, xs, ys};
}

TEST(ClipScreen, Results) {
  // The position of b is relative to a, while the result is absolute. With a at 50 and 100 wide, b
  // at 90 starts at 140 and keeps 150 - 140 = 10 columns. A start left of the screen shortens the
  // window: -30 leaves 70 of 100.
  const struct { const char* why; ScreenDesc a, b; int ret; int32_t w, h, x, y; } cases[] = {
      {"inside", desc(640, 480, 0, 0), desc(100, 50, 10, 20), 1, 100, 50, 10, 20},
      {"right edge", desc(640, 480, 0, 0), desc(100, 50, 600, 0), 1, 40, 50, 600, 0},
      {"just off right", desc(640, 480, 0, 0), desc(100, 50, 640, 0), 0, 0, 0, 0, 0},
      {"left and below", desc(640, 480, 0, 0), desc(100, 50, -30, -10), 1, 70, 40, 0, 0},
      {"larger than screen", desc(640, 480, 0, 0), desc(1000, 1000, -5, -5), 1, 640, 480, 0, 0},
      {"screen offset", desc(100, 100, 50, 50), desc(20, 20, 90, 0), 1, 10, 20, 140, 50},
      {"above", desc(640, 480, 0, 0), desc(10, 10, 0, 480), 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    ScreenDesc a = c.a, b = c.b, r = desc(-7, -7, -7, -7, -1.0f, -1.0f);
    EXPECT_EQ(clipScreen(&a, &b, &r), c.ret);
    // The edges of both inputs are filled in even when they do not overlap and the result stays
    // untouched.
    EXPECT_EQ(a.xmax, a.x + a.width - 1);
    EXPECT_EQ(b.ymax, b.y + b.height - 1);
    if (c.ret == 0) {
      EXPECT_EQ(r.width, -7);  // untouched
      continue;
    }
    EXPECT_EQ(r.width, c.w);
    EXPECT_EQ(r.height, c.h);
    EXPECT_EQ(r.x, c.x);
    EXPECT_EQ(r.y, c.y);
    EXPECT_EQ(r.xmax, c.x + c.w - 1);
    EXPECT_EQ(r.ymax, c.y + c.h - 1);
    // The physical size is not clipped but set to zero.
    EXPECT_EQ(r.xsize, 0.0f);
  }
}

TEST(ClipScreen, FarWindowsDoNotWrapAround) {
  // Adding offset and width in 32 bits would overflow here. At x 10 with the largest width the
  // right edge passes the limit, yet 640 - 10 = 630 columns must remain.
  const struct { const char* why; ScreenDesc b; int ret; int32_t w, x; } cases[] = {
      {"offset at the 32-bit limit", desc(100, 50, INT32_MAX, 0), 0, 0, 0},
      {"width at the 32-bit limit", desc(INT32_MAX, 50, 10, 0), 1, 630, 10},
      {"offset at the negative limit", desc(100, 50, INT32_MIN, 0), 0, 0, 0},
      {"both large", desc(INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX), 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    ScreenDesc a = desc(640, 480, 0, 0), b = c.b, r = desc(-7, -7, -7, -7, -1.0f, -1.0f);
    EXPECT_EQ(clipScreen(&a, &b, &r), c.ret);
    EXPECT_GE(b.xmax, b.x) << "the window's right edge saturates instead of wrapping";
    if (c.ret == 0) continue;
    EXPECT_EQ(r.width, c.w);
    EXPECT_EQ(r.x, c.x);
    EXPECT_EQ(r.xmax, 639);
  }
}

TEST(ClipScreenDeath, BadSizesExit91) {
  ScreenDesc a = desc(640, 480, 0, 0), r{};
  // A size of zero is refused as well, although the message speaks of negative values.
  ScreenDesc zeroWidth = desc(0, 50, 0, 0);
  EXPECT_EXIT(clipScreen(&a, &zeroWidth, &r), testing::ExitedWithCode(91),
              "clipScreen: Negative values in display specification\n"
              "A \\(640 480\\) \\(4.000000 3.000000\\)\n"
              "B \\(0 50\\) \\(4.000000 3.000000\\)\n");
  // The same rule holds for the physical size, and for the first argument too.
  ScreenDesc flat = desc(10, 10, 0, 0, 4.0f, 0.0f);
  EXPECT_EXIT(clipScreen(&flat, &a, &r), testing::ExitedWithCode(91), "Negative values");
}

struct MinifyCase {
  int16_t s, x, y, count;
  int quick;  // result
  int16_t qx, qy, qcount;
  int16_t scount;  // smooth count
};

TEST_F(DiDraw, Minification) {
  // Grid points are the multiples of 2 to the power s, and the new x is the first of them in the
  // run, divided by that step. With s 1, columns 3 to 6 hold 4 and 6, so x is 2, the count 2 and
  // row 6 becomes 3. With s 2, columns 1 to 3 hold none: the quick count is 0, the smooth one
  // still 1.
  const MinifyCase cases[] = {
      {1, 3, 6, 4, 1, 2, 3, 2, 2},     {1, 3, 7, 4, 0, 3, 7, 4, 2},
      {1, 4, 0, 1, 1, 2, 0, 1, 1},     {1, 5, 0, 1, 0, 3, 0, 0, 1},
      {2, 0, 8, 9, 1, 0, 2, 3, 3},     {2, 1, 4, 3, 0, 1, 1, 0, 1},
      {3, -3, -8, 10, 1, 0, -1, 1, 1}, {13, 0, 0, 8192, 1, 0, 0, 1, 1},
      {0, 5, 7, 3, 1, 5, 7, 3, 3},
  };
  for (const MinifyCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "s " << c.s << " x " << c.x << " y " << c.y << " n " << c.count);
    d_.shrink = c.s;
    int16_t x = c.x, y = c.y, n = c.count;
    EXPECT_EQ(QminifyRun(&d_, &x, &y, &n, nullptr), c.quick);
    // When the quick routine drops a run because its row is off the grid, the coordinates are left
    // out of the check.
    if (c.quick != 0 || (c.y & ((1 << c.s) - 1)) == 0) {
      EXPECT_EQ(x, c.qx);
      EXPECT_EQ(y, c.qy);
      EXPECT_EQ(n, c.qcount);
    }
    x = c.x, y = c.y, n = c.count;
    // The smooth routine keeps every run in the table, also those on rows between grid points, and
    // its count does not fall below 1.
    EXPECT_EQ(SminifyRun(&d_, &x, &y, &n, nullptr), 1);
    EXPECT_EQ(n, c.scount);
    if (c.s > 0) {
      EXPECT_EQ(y, c.y >> c.s);
    }
  }
}

TEST_F(DiDraw, MinifyBufKeepsTheGridPixels) {
  d_.shrink = 1;
  uint8_t buf[6][4] = {};
  for (int i = 0; i < 6; ++i) buf[i][0] = static_cast<uint8_t>(10 + i);
  int16_t x = 3, y = 2, n = 6;  // columns 3..8: grid points 4, 6, 8
  EXPECT_EQ(QminifyBuf(&d_, &x, &y, &n, buf), 1);
  EXPECT_EQ(x, 2);
  EXPECT_EQ(n, 3);
  // Entry i stands for column 3 + i and holds 10 + i. The columns 4, 6 and 8 are therefore 11, 13
  // and 15, moved together at the front of the same buffer.
  EXPECT_EQ(buf[0][0], 11);
  EXPECT_EQ(buf[1][0], 13);
  EXPECT_EQ(buf[2][0], 15);
  uint8_t one[1][4] = {{77, 0, 0, 0}};
  x = 3, y = 3, n = 1;  // no grid point: smooth keeps the pixel it has
  EXPECT_EQ(SminifyBuf(&d_, &x, &y, &n, one), 1);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(one[0][0], 77);
  x = 3, y = 3, n = 1;
  EXPECT_EQ(QminifyBuf(&d_, &x, &y, &n, one), 0);
}

TEST_F(DiDraw, BresenhamPoints) {
  // A line has one point more than its longer side: (2, 0) to (0, 4) gives five. At y 1 the exact
  // x is 1.5, and the point stays at 2. The first two cases are one line drawn from either end and
  // must give the same points.
  const struct { DispLine line; Points want; } cases[] = {
      {{0, 0, 3, 1}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
      {{3, 1, 0, 0}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
      {{0, 0, 1, 3}, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
      {{0, 3, 3, 0}, {{0, 3}, {1, 2}, {2, 1}, {3, 0}}},
      {{2, 0, 0, 4}, {{2, 0}, {2, 1}, {1, 2}, {1, 3}, {0, 4}}},
      {{5, 5, 5, 5}, {{5, 5}}},
      {{1, 2, 4, 2}, {{1, 2}, {2, 2}, {3, 2}, {4, 2}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.line.x0 << "," << c.line.y0 << " - " << c.line.x1 << "," << c.line.y1);
    fake_.puts.clear();
    d_.mths.fillLine(&d_, &c.line, "\xff\xff\xff\xff");
    Points got = fake_.puts;
    EXPECT_EQ(got.size(), c.want.size());
    // Sorted because the routine may start from either end; the points matter, not their order.
    Points sortedGot = got, sortedWant = c.want;
    std::sort(sortedGot.begin(), sortedGot.end());
    std::sort(sortedWant.begin(), sortedWant.end());
    EXPECT_EQ(sortedGot, sortedWant);
  }
}

TEST_F(DiDraw, SoftLines) {
  d_.mths.rmwPix = recordBlend;
  // A line without length has no direction to step along, so it must come out as a single full
  // pixel.
  DispLine dot{4, 4, 4, 4};
  diSoftLine(&d_, &dot, "\xff\xff\xff\xff");
  ASSERT_EQ(fake_.blends.size(), 1u);
  EXPECT_EQ(fake_.blends[0].first, std::make_pair(4, 4));
  EXPECT_EQ(fake_.blends[0].second, 255);

  // A horizontal line: the centre at full weight, one pixel off at 16
  // sixteenths (155), two off at 32 (35).
  fake_.blends.clear();
  DispLine flat{0, 8, 2, 8};
  diSoftLine(&d_, &flat, "\xff\xff\xff\xff");
  // Three columns, each with the centre and two pixels on both sides: 3 * 5 = 15.
  ASSERT_EQ(fake_.blends.size(), 15u);
  for (const auto& b : fake_.blends) {
    int off = std::abs(b.first.second - 8);
    EXPECT_EQ(b.second, off == 0 ? 255 : off == 1 ? 155 : 35) << b.first.first << "," << b.first.second;
  }

  // A diagonal: the steps of 1/sqrt(2) move the line by one row per column.
  fake_.blends.clear();
  DispLine diag{0, 0, 4, 4};
  diSoftLine(&d_, &diag, "\xff\xff\xff\xff");
  for (int x = 0; x <= 4; ++x) {
    bool full = false;
    // Slightly less than 255 is accepted, because the rounded steps may leave the centre a little
    // beside the pixel.
    for (const auto& b : fake_.blends)
      if (b.first == std::make_pair(x, x) && b.second >= 247) full = true;
    EXPECT_TRUE(full) << x;
  }
}

TEST_F(DiDraw, ReadModifyWriteRounding) {
  // The weight is in 256ths and the result is cut off: 0 towards 255 at weight 255 is 65025 / 256,
  // which gives 254. It takes 256 to reach the colour completely, and 128 gives the middle, 150
  // between 100 and 200.
  const struct { uint8_t old, colour; int16_t w; uint8_t want; } cases[] = {
      {0, 255, 255, 254}, {255, 0, 255, 0}, {255, 0, 0, 255}, {100, 200, 128, 150}, {0, 255, 256, 255}};
  for (const auto& c : cases) {
    std::memset(fake_.px[1][1], c.old, 4);
    uint8_t colour[4];
    std::memset(colour, c.colour, 4);
    diRmwPix(&d_, 1, 1, c.w, colour);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(fake_.px[1][1][i], c.want) << int(c.old) << " " << c.w;
  }
}

TEST_F(DiDraw, FillRectClearAndRows) {
  DispRect r{3, 1, 2, 4};  // rows 3..1, columns 2..4
  diFillRect(&d_, &r, "\x01\x02\x03\x04");
  EXPECT_EQ(fake_.puts.size(), 9u);
  // The rectangle is filled from the higher row down and from left to right, both ends included.
  EXPECT_EQ(fake_.puts.front(), std::make_pair(2, 3));
  EXPECT_EQ(fake_.puts.back(), std::make_pair(4, 1));
  fake_.puts.clear();
  diClearDisp(&d_);
  EXPECT_EQ(fake_.puts.size(), 17u * 17u);  // one row and column past the screen
  // The rectangle had put a 1 at column 2 of row 3, so the zero shows that clearing really wrote
  // there.
  EXPECT_EQ(fake_.px[3][2][0], 0);
  const uint8_t row[3][4] = {{1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}};
  diPutRow(&d_, 5, 5, 3, row);
  uint8_t back[3][4] = {};
  diGetRow(&d_, 5, 5, 3, back);
  EXPECT_EQ(std::memcmp(row, back, sizeof row), 0);
  // The basic table has no minify routine, though its row fill is already in place.
  EXPECT_TRUE(isUndefined(d_.mths.minifyRun));
  EXPECT_EQ(d_.mths.fillRow, diFillRow);
}

}  // namespace
