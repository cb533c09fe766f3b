/*
 * Checks the display's method table by switching mode items through setMode and looking at the
 * function slots, the stored items and the palette. A mode, dither or minify change swaps slots,
 * while a new filter type loads colours both into the display's 8-bit maps and into the adapter's
 * DAC. Unset slots still hold a function, one that ends the program. The tests share the display
 * opened in SetUp, and several write its fields directly to reach states that setMode would refuse
 * or skip.
 */
#include "display/color_levels.h"
#include "display/di_draw.h"
#include "display_fixture.h"

namespace {

// A fatal failure in SetUp makes the framework skip the test body, so the tests use d without a
// null check. It is a plain copy of the pointer in display_ and has to change with it.
class DispMths : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    display_ = Ref<Display>(newDisplay());
    ASSERT_TRUE(display_);
    d = display_.get();
  }
  int set(int16_t item, int32_t value) { return d->mths.setMode(d, item, value); }
  // The DAC entry as the adapter holds it.
  const uint8_t* dac(int i) { return openVideoScreen(true)->dac + 3 * i; }
  Ref<Display> display_;
  Display* d = nullptr;
};

TEST_F(DispMths, ItemsStoreAndAnswer) {
  EXPECT_EQ(set(DM_ITEM3, 7), 0);
  EXPECT_EQ(d->modeItem3, 0);  // a change stores 0
  EXPECT_EQ(set(DM_ITEM4, 5), 0);
  EXPECT_EQ(d->modeItem4, 5);
  EXPECT_EQ(set(DM_ITEM5, 0x12345678), 0);
  EXPECT_EQ(d->modeItem5, 0x12345678);
  EXPECT_EQ(set(DM_ITEM6, -9), 0);
  EXPECT_EQ(d->modeItem6, -9);
  EXPECT_EQ(set(DM_ITEM7, 0), 1);
  EXPECT_EQ(set(9, 0), 1);
  EXPECT_EQ(set(-1, 0), 1);
  // An unknown mode is refused before it is stored: the call answers 1 and dispMode keeps its old
  // value.
  EXPECT_EQ(set(DM_DISPMODE, 2), 1);
  EXPECT_EQ(messages(), "setDisplayMode: unknown mode (2)!\n");
  EXPECT_EQ(d->dispMode, DM_COLOR);
}

TEST_F(DispMths, SlotsFollowTheItems) {
  EXPECT_EQ(set(DM_DITHER, 1), 0);
  EXPECT_EQ(d->mths.fillRow, ddFillRowD);
  EXPECT_EQ(d->mths.color2raw, color2raw252);
  EXPECT_EQ(d->mths.dithRun, dithRun252);
  EXPECT_EQ(set(DM_DITHER, 3), 0);  // anything but 1 is off
  EXPECT_EQ(d->mths.fillRow, ddFillRowN);
  EXPECT_EQ(d->mths.color2raw, color2raw256);
  EXPECT_TRUE(isUndefined(d->mths.dithRun));
  EXPECT_EQ(set(DM_MINIFY, MINIFY_SMOOTH), 0);
  EXPECT_EQ(d->mths.minifyRun, SminifyRun);
  EXPECT_EQ(d->mths.minifyBuf, SminifyBuf);
  EXPECT_EQ(set(DM_MINIFY, 5), 0);  // no such minifier: the slots stay
  EXPECT_EQ(d->mths.minifyRun, SminifyRun);
  set(DM_FILTER, 0);
  // Leaving colour mode drops the filter type set just above from 0 to -1, and both conversion
  // slots change to the index versions.
  EXPECT_EQ(set(DM_DISPMODE, DM_INDEX), 0);
  EXPECT_EQ(d->filterType, -1);
  EXPECT_EQ(d->mths.raw2color, raw2index);
  EXPECT_EQ(d->mths.color2raw, index2raw);
  EXPECT_EQ(d->mths.fillRow, ddFillRowN);
  // Written directly because setMode refuses unknown modes; this is how the test reaches
  // updateDispMths' own check.
  d->dispMode = 4;
  EXPECT_EQ(updateDispMths(d), 1);
  EXPECT_EQ(messages(), "updateDispMths: display mode is undefined!\n");
}

TEST_F(DispMths, SameValueChangesNothing) {
  d->mths.fillRow = diFillRow;  // would be replaced by any slot update
  // These three values are the ones a new display already has, so setMode must answer 0 without
  // rebuilding the slots.
  EXPECT_EQ(set(DM_DITHER, 0), 0);
  EXPECT_EQ(set(DM_MINIFY, MINIFY_QUICK), 0);
  EXPECT_EQ(set(DM_DISPMODE, DM_COLOR), 0);
  EXPECT_EQ(d->mths.fillRow, diFillRow);
}

TEST_F(DispMths, UndefinedSlotsEndTheProgram) {
  const uint8_t c[4] = {};
  // Each call runs in a child process, so the parent survives the exit and can try the next slot.
  EXPECT_EXIT(d->mths.putRow(d, 0, 0, 1, c), testing::ExitedWithCode(62), "");
  EXPECT_EXIT(d->mths.reserved2(d), testing::ExitedWithCode(62), "");
  EXPECT_EXIT(d->mths.dithRun(d, c, nullptr, 1, 0, 0), testing::ExitedWithCode(62), "");
  EXPECT_EQ(messages(), "VDI: method is undefined!\n");
}

TEST_F(DispMths, FilterTypeLoadsItsPalette) {
  // In the undithered types 0 and 1 the index holds red in the low three bits, green in the next
  // three and blue in the top two: 0x49 is 01 001 001, level 1 of each, giving 63, 63, 127. With
  // dithering the index is r + 6 * (g + 7 * b), so 49 is again level 1 of each, and entry 252,
  // beyond the last combination, is white.
  struct Entry { int16_t type; bool dither; int index; uint8_t r, g, b; };
  const Entry cases[] = {
      {0, false, 0xFF, 255, 255, 255}, {0, false, 0x49, 63, 63, 127}, {1, false, 0x86, 223, 0, 191},
      {0, true, 49, 52, 44, 52},       {1, true, 251, 255, 255, 255},  {0, true, 252, 255, 255, 255},
      {0, true, 30, 0, 212, 0},        {0x10, false, 77, 77, 0, 0},    {0x11, false, 77, 0, 77, 0},
      {0x12, false, 77, 0, 0, 77},     {0x21, false, 77, 77, 77, 77},  {0x30, false, 200, 200, 200, 200},
  };
  for (const Entry& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " dither " << c.dither << " entry " << c.index);
    d->filterType = -2;  // force a change
    // Must be set before the filter type, since the palette is picked at the moment the type
    // changes.
    d->dither = c.dither ? 1 : 0;
    ASSERT_EQ(set(DM_FILTER, c.type), 0);
    EXPECT_EQ(d->cmapR[c.index], c.r);
    EXPECT_EQ(d->cmapG[c.index], c.g);
    EXPECT_EQ(d->cmapB[c.index], c.b);
    // The map keeps all eight bits and the DAC only the upper six: 223 is stored there as 55.
    EXPECT_EQ(dac(c.index)[0], c.r >> 2);
    EXPECT_EQ(dac(c.index)[1], c.g >> 2);
    EXPECT_EQ(dac(c.index)[2], c.b >> 2);
  }
}

TEST_F(DispMths, PaletteIsLoadedOnlyWithTheFilterType) {
  ASSERT_EQ(set(DM_FILTER, 0), 0);  // 3-3-2
  ASSERT_EQ(set(DM_DITHER, 1), 0);
  // Under the dither palette entry 1 would have red 52, so 63 shows that only the row filler was
  // switched.
  EXPECT_EQ(d->cmapR[1], 63);  // still the 3-3-2 palette
  EXPECT_EQ(d->mths.fillRow, ddFillRowD);
}

TEST_F(DispMths, UnknownPaletteLeavesTheOldOne) {
  ASSERT_EQ(set(DM_FILTER, 0x20), 0);
  EXPECT_EQ(set(DM_FILTER, 0x13), 1);
  // The type is recorded although its palette failed to load, so filterType and the colours in use
  // no longer belong together.
  EXPECT_EQ(d->filterType, 0x13);
  EXPECT_EQ(d->cmapG[9], 9);
  EXPECT_EQ(dac(9)[1], 2);
  EXPECT_EQ(messages(), "setColorMap: unknown type (19)\n");
}

TEST_F(DispMths, ColorMapRoundTrip) {
  uint8_t r[3] = {255, 4, 128}, g[3] = {0, 8, 3}, b[3] = {1, 252, 64};
  ASSERT_EQ(putColorMap(d, r, g, b, 100, 3), 0);
  EXPECT_EQ(d->cmapR[100], 255);
  uint8_t r2[3], g2[3], b2[3];
  ASSERT_EQ(getColorMap(d, r2, g2, b2, 100, 3), 0);
  // Values come back from the six-bit DAC shifted up again, so the low two bits are lost: 255
  // becomes 252 and 3 becomes 0.
  const uint8_t wantR[3] = {252, 4, 128}, wantG[3] = {0, 8, 0}, wantB[3] = {0, 252, 64};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(r2[i], wantR[i]);
    EXPECT_EQ(g2[i], wantG[i]);
    EXPECT_EQ(b2[i], wantB[i]);
  }
  // Entries 255 and 256 are asked for, and the palette ends at 255. A bad range is refused whole,
  // not clipped.
  EXPECT_EQ(putColorMap(d, r, g, b, 255, 2), 1);
  EXPECT_EQ(getColorMap(d, r2, g2, b2, -1, 1), 1);
  EXPECT_EQ(messages(), "putColorMap: bad palette range (255, 2)\ngetColorMap: bad palette range (-1, 1)\n");
}

}  // namespace
