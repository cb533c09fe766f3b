/*
 * Checks the conversions between colours, raw pixel bytes and colour indices, called directly on a
 * Display opened by the fixture. The filter type in the Display selects the conversion, so the
 * tests set it before each group of calls. Expected values are either worked out by hand from the
 * level steps or derived from kDitherMatrix. Return value 0 means success and 1 an unknown filter
 * type.
 */
#include <cstring>

#include "display/color_levels.h"
#include "display_fixture.h"

namespace {

class ColorConv : public DisplayTest {
 protected:
  void SetUp() override {
    // The base fixture goes first, as the display is opened in the environment that it prepares.
    DisplayTest::SetUp();
    display_ = Ref<Display>(newDisplay());
    ASSERT_TRUE(display_);
    // A borrowed pointer for short calls; display_ holds the reference and keeps it valid.
    d = display_.get();
  }
  uint8_t raw256(int16_t type, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 0) {
    d->filterType = type;
    const uint8_t c[4] = {r, g, b, a};
    // No case expects 0xEE, so a conversion that writes nothing is noticed.
    uint8_t out = 0xEE;
    EXPECT_EQ(color2raw256(d, c, &out, 1, 0, 0), 0);
    return out;
  }
  Ref<Display> display_;
  Display* d = nullptr;
};

TEST_F(ColorConv, FilterTable) {
  // Red takes the low three bits, green the next three and blue the top two. Type 0 rounds down,
  // so (31, 31, 63) lies just below the first step and gives 0; type 1 rounds up and gives 1 + 8 +
  // 64 = 0x49. Types 0x10 to 0x12 and 0x20 to 0x23 pick one channel by their last digit, and 0x30
  // mixes the three into a grey.
  const struct { int16_t type; uint8_t r, g, b, a, want; } cases[] = {
      {0, 255, 255, 255, 0, 0xFF}, {0, 31, 31, 63, 0, 0x00}, {1, 31, 31, 63, 0, 0x49},
      {1, 0, 0, 0, 0, 0x00},       {1, 1, 0, 0, 0, 0x01},    {1, 32, 64, 200, 0, 0xD1},
      {0x10, 9, 8, 7, 6, 9},       {0x11, 9, 8, 7, 6, 8},    {0x12, 9, 8, 7, 6, 7},
      {0x20, 9, 8, 7, 6, 9},       {0x21, 9, 8, 7, 6, 8},    {0x22, 9, 8, 7, 6, 7},
      {0x23, 9, 8, 7, 6, 6},       {0x30, 255, 255, 255, 0, 255}, {0x30, 16, 0, 0, 0, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " (" << int(c.r) << "," << int(c.g) << "," << int(c.b) << ")");
    EXPECT_EQ(raw256(c.type, c.r, c.g, c.b, c.a), c.want);
  }
}

TEST_F(ColorConv, UnknownFilterTypes) {
  const uint8_t c[4] = {1, 2, 3, 4};
  uint8_t out[2] = {0xEE, 0xEE};
  d->filterType = 0x31;
  EXPECT_EQ(color2raw256(d, c, out, 1, 0, 0), 1);
  // The failing call still writes its output, a zero in place of the 0xEE.
  EXPECT_EQ(out[0], 0);
  d->filterType = 0;
  // The quantiser refuses type 0, although dithRun252 accepts both 0 and 1.
  EXPECT_EQ(color2raw252(d, c, out, 1, 0, 0), 1);
  d->filterType = 0x40;
  EXPECT_EQ(dithRun252(d, c, out, 2, 0, 0), 1);
  EXPECT_EQ(messages(),
            "color2raw256: unknown filter type (49)!\n"
            "color2raw252: unknown filter type (0)!\n"
            "ddFillRow: unknown filter type (64)!\n");
}

TEST_F(ColorConv, Quantised252) {
  d->filterType = 1;
  // The index is red + 6 * green + 42 * blue, with levels 0 to 5, 0 to 6 and 0 to 5. White is
  // therefore 5 + 36 + 210 = 251, the last of 252. The pairs 51, 52 and 43, 44 lie on both sides
  // of a step from level 1 to 2.
  const struct { uint8_t r, g, b, want; } cases[] = {
      {0, 0, 0, 0}, {1, 1, 1, 1 + 6 + 42}, {51, 43, 51, 49}, {52, 44, 52, 2 + 12 + 84},
      {255, 255, 255, 5 + 36 + 210}, {204, 212, 0, 5 + 36}};
  for (const auto& c : cases) {
    const uint8_t px[4] = {c.r, c.g, c.b, 0};
    uint8_t out = 0;
    EXPECT_EQ(color2raw252(d, px, &out, 1, 0, 0), 0);
    EXPECT_EQ(out, c.want) << int(c.r) << "," << int(c.g) << "," << int(c.b);
  }
}

// Every pixel of an 8 x 8 tile of one colour.
std::array<uint8_t, 64> ditherTile(Display* d, uint8_t r, uint8_t g, uint8_t b) {
  std::array<uint8_t, 64> tile{};
  const uint8_t c[4] = {r, g, b, 255};
  for (int row = 0; row < 8; ++row) EXPECT_EQ(dithRun252(d, c, tile.data() + 8 * row, 8, 0, static_cast<int16_t>(row)), 0);
  return tile;
}

TEST_F(ColorConv, DitheringLevels) {
  for (int16_t type : {0, 1}) {
    SCOPED_TRACE(type);
    d->filterType = type;
    // This colour lies exactly on level 1 in all channels, so no threshold changes it: 1 + 6 + 42
    // = 49. The quantiser above rounds the same colour up to 98.
    for (uint8_t v : ditherTile(d, 52, 44, 52)) EXPECT_EQ(v, 49);
    for (uint8_t v : ditherTile(d, 255, 255, 255)) EXPECT_EQ(v, 251);
    for (uint8_t v : ditherTile(d, 0, 0, 0)) EXPECT_EQ(v, 0);
    // (26, 0, 0): level 0 where the red threshold is at least S6(26) = 32.
    std::array<uint8_t, 64> tile = ditherTile(d, 26, 0, 0);
    int ones = 0;
    for (int row = 0; row < 8; ++row) {
      for (int col = 0; col < 8; ++col) {
        uint8_t want = kDitherMatrix[(row + 1) & 7][col] >= 32 ? 0 : 1;
        EXPECT_EQ(tile[8 * row + col], want) << row << "," << col;
        ones += want;
      }
    }
    EXPECT_EQ(ones, 32);  // half the tile: the mean stays 26
  }
}

TEST_F(ColorConv, DitheringUsesScreenPositions) {
  d->filterType = 0;
  const uint8_t c[4] = {100, 100, 100, 0};
  uint8_t a[16], b[8];
  dithRun252(d, c, a, 16, 5, 11);
  dithRun252(d, c, b, 8, 21, 3);  // 8 columns and 8 rows on: the same pattern
  // Entry 8 of a is column 13 of row 11, and b starts at column 21 of row 3. Modulo 8 both are
  // column 5 of row 3.
  EXPECT_EQ(std::memcmp(a + 8, b, 8), 0);
  // Green uses the matrix row, red the next one, blue the next column.
  const uint8_t g[4] = {0, 22, 0, 0};
  uint8_t out[8];
  dithRun252(d, g, out, 8, 0, 2);
  // 22 is half of green's first step of 44, so thresholds from 32 on give level 0. One green level
  // adds 6 to the index, one blue level 42.
  for (int col = 0; col < 8; ++col) EXPECT_EQ(out[col], kDitherMatrix[2][col] >= 32 ? 0 : 6) << col;
  const uint8_t blue[4] = {0, 0, 26, 0};
  dithRun252(d, blue, out, 8, 0, 2);
  for (int col = 0; col < 8; ++col) EXPECT_EQ(out[col], kDitherMatrix[2][(col + 1) & 7] >= 32 ? 0 : 42) << col;
}

TEST_F(ColorConv, DitherRunOfAGreyFilterIsFlat) {
  d->filterType = 0x30;
  const uint8_t c[4] = {160, 160, 160, 0};
  uint8_t out[5];
  EXPECT_EQ(dithRun252(d, c, out, 5, 3, 3), 0);
  // A grey filter leaves the matrix out: the run is the one grey value, repeated.
  for (uint8_t v : out) EXPECT_EQ(v, 160);
}

TEST_F(ColorConv, RawAndIndexRoundTrips) {
  // Red equals the entry's number, so the colours read back tell which palette entries were used.
  for (int i = 0; i < 256; ++i) d->cmapR[i] = static_cast<uint8_t>(i), d->cmapG[i] = 1, d->cmapB[i] = 2;
  const uint8_t raw[2] = {7, 250};
  uint8_t rgba[8];
  raw2color256(d, raw, rgba, 2);
  // The fourth byte is written as 0, since a palette entry holds no alpha.
  const uint8_t want[8] = {7, 1, 2, 0, 250, 1, 2, 0};
  EXPECT_EQ(std::memcmp(rgba, want, 8), 0);
  uint16_t idx[3] = {};
  const uint8_t bytes[3] = {0, 128, 255};
  raw2index(d, bytes, idx, 3);
  EXPECT_EQ(idx[2], 255);
  idx[1] = 0x1280;  // the low byte is the raw value
  uint8_t back[3];
  index2raw(d, idx, back, 3, 0, 0);
  EXPECT_EQ(back[0], 0);
  EXPECT_EQ(back[1], 0x80);
  EXPECT_EQ(back[2], 255);
}

}  // namespace
