/*
 * Checks how display settings are gathered: defaults first, some of them read from the display,
 * then the lines of a display.par file, and finally the result is copied back to the display's
 * window and shrink. Most tests write such a file and call getDispParams, which does the whole
 * sequence; ValueRules calls the default and set steps directly to try single values. Rejected
 * lines are reported and leave the earlier value in place.
 */
#include "display/disp_params.h"

#include "display_fixture.h"

namespace {

class DispParamsTest : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    display_ = Ref<Display>(newDisplay());
    ASSERT_TRUE(display_);
  }
  // PRMSPATH names the directory, not the file. The base fixture clears it before and after each
  // test, so a test that skips this call runs without a settings file.
  void writePar(const std::string& text) {
    writeFile(dir().file("display.par"), text);
    setenv("PRMSPATH", dir().path().c_str(), 1);
  }
  Ref<Display> display_;
};

TEST_F(DispParamsTest, DefaultsWithoutAFile) {
  // Both values must come back as defaults, which means the display is read before anything is
  // written to it.
  display_->window.width = 320;
  display_->shrink = 2;
  DispParams p{};
  getDispParams(display_.get(), &p);
  EXPECT_EQ(p.screenxres, 320);
  EXPECT_EQ(p.screenyres, 480);
  EXPECT_EQ(p.screenxoffset, 0);
  EXPECT_FLOAT_EQ(p.screenxsize, 4.0f);
  EXPECT_FLOAT_EQ(p.screenysize, 3.0f);
  EXPECT_EQ(p.screenflag, 1);
  EXPECT_EQ(p.filtertype, 1);
  EXPECT_EQ(p.diskflag, 1);
  EXPECT_STREQ(p.diskname, "IMAGE.6tv");
  EXPECT_EQ(p.reconsflag, 1);
  EXPECT_EQ(p.ditherflag, 0);
  EXPECT_EQ(p.shrinkfactor, 2);
  EXPECT_EQ(messages(), "");
}

TEST_F(DispParamsTest, FileSettingsReachTheDisplay) {
  // Covers the line forms the reader accepts: comments, empty lines with either line ending, a tab
  // as separator, and extra words after the value. A key without a value is dropped silently, even
  // an unknown one, as the empty message log at the end shows.
  writePar(
      "# a comment screenxres 1\n"
      "\n"
      "\r\n"
      "screenxres 200\n"
      "screenyres\t100\n"
      "screenxoffset 30 trailing words\n"
      "screenyoffset -5\n"
      "screenxsize 1.5\n"
      "screenysize 2.25\r\n"
      "screenflag yes\n"
      "diskflag on\n"
      "diskname out.img\n"
      "filtertype AHSV\n"
      "reconsflag off\n"
      "ditherflag on\n"
      "shrinkfactor 20\n"
      "lonelyword\n");
  DispParams p{};
  getDispParams(display_.get(), &p);
  EXPECT_EQ(p.screenxres, 200);
  EXPECT_EQ(p.screenyres, 100);
  EXPECT_EQ(p.screenxoffset, 30);
  EXPECT_EQ(p.screenyoffset, -5);
  EXPECT_FLOAT_EQ(p.screenxsize, 1.5f);
  EXPECT_FLOAT_EQ(p.screenysize, 2.25f);
  // Only the exact word "on" switches a flag on. The default is 1, so 0 proves that "yes" was
  // taken as off rather than ignored.
  EXPECT_EQ(p.screenflag, 0);
  EXPECT_EQ(p.diskflag, 1);
  EXPECT_STREQ(p.diskname, "out.img");
  EXPECT_EQ(p.filtertype, 2);
  EXPECT_EQ(p.reconsflag, 0);
  EXPECT_EQ(p.ditherflag, 1);
  // 20 is cut to the largest allowed shrink, and the display receives the cut value too.
  EXPECT_EQ(p.shrinkfactor, 13);
  const ScreenDesc& w = display_->window;
  EXPECT_EQ(w.width, 200);
  EXPECT_EQ(w.height, 100);
  EXPECT_EQ(w.x, 30);
  EXPECT_EQ(w.y, -5);
  EXPECT_FLOAT_EQ(w.xsize, 1.5f);
  EXPECT_EQ(display_->shrink, 13);
  EXPECT_EQ(messages(), "");
}

TEST_F(DispParamsTest, ValueRules) {
  // The member pointer lets one table check different flags. Numbers such as "3" are accepted as
  // filter types at this level, whereas getDispParams turns them away when they come from a file.
  const struct { const char* key; const char* value; int16_t DispParams::*field; int want; } flags[] = {
      {"screenflag", "on", &DispParams::screenflag, 1},   {"screenflag", "ON", &DispParams::screenflag, 0},
      {"diskflag", "off", &DispParams::diskflag, 0},      {"ditherflag", "on", &DispParams::ditherflag, 1},
      {"filtertype", "NULL", &DispParams::filtertype, -1}, {"filtertype", "NHNV", &DispParams::filtertype, 0},
      {"filtertype", "AHNV", &DispParams::filtertype, 1}, {"filtertype", "3", &DispParams::filtertype, 3},
      {"filtertype", "4", &DispParams::filtertype, 4},   {"filtertype", "BOX16F", &DispParams::filtertype, 8},
  };
  for (const auto& c : flags) {
    SCOPED_TRACE(std::string(c.key) + " " + c.value);
    DispParams p{};
    // Fresh defaults for each row, so no row depends on what an earlier one stored.
    defaultDispParams(display_.get(), &p);
    EXPECT_EQ(setDispParams(&p, c.key, c.value), 0);
    EXPECT_EQ(p.*(c.field), c.want);
  }
  // The factor is held between 0 and 13, and text that is not a number counts as 0.
  const struct { const char* value; int32_t want; } shrinks[] = {{"-2", 0}, {"7", 7}, {"13", 13}, {"x", 0}};
  for (const auto& c : shrinks) {
    DispParams p{};
    setDispParams(&p, "shrinkfactor", c.value);
    EXPECT_EQ(p.shrinkfactor, c.want) << c.value;
  }
}

TEST_F(DispParamsTest, UnknownKeysAndFiltersAreReportedAndSkipped) {
  writePar("screenxres 300\nScreenxres 10\nfiltertype ahsv\nfiltertype 2\n");
  DispParams p{};
  getDispParams(display_.get(), &p);
  // Keys are case sensitive, so "Screenxres" does not replace the 300 read before it.
  EXPECT_EQ(p.screenxres, 300);
  EXPECT_EQ(p.filtertype, 1);  // "2" is a renderer option name, not a file value
  EXPECT_EQ(messages(),
            "setDispParams: unknown display command 'Screenxres'\n"
            "getDispParams: unknown filtertype - 'ahsv'\n"
            "getDispParams: unknown filtertype - '2'\n");
}

TEST_F(DispParamsTest, WindowValuesOutside16BitsAreReportedAndSkipped) {
  // Each field gets a good and a bad value in varying order, to show that a bad one neither
  // overwrites what came before nor blocks what follows. The limits are symmetric: -32768 would
  // fit 16 bits but is refused. 99999999999 does not fit 32 bits either, and the message still
  // quotes it as written.
  writePar("screenxres 320\nscreenyres 200\nscreenxres 70000\nscreenxoffset 2147483647\n"
           "screenyres 99999999999\nscreenyoffset -32768\nscreenxoffset 32767\nscreenyoffset -32767\n");
  DispParams p{};
  getDispParams(display_.get(), &p);
  EXPECT_EQ(p.screenxres, 320) << "70000 is not taken as 4464";
  EXPECT_EQ(p.screenyres, 200);
  EXPECT_EQ(p.screenxoffset, 32767);
  EXPECT_EQ(p.screenyoffset, -32767);
  EXPECT_EQ(display_->window.width, 320);
  // The right edge comes to 33086, so xmax has to be wider than the 16-bit settings it is computed
  // from.
  EXPECT_EQ(display_->window.xmax, 32767 + 320 - 1);
  EXPECT_EQ(messages(),
            "setDispParams: screenxres '70000' out of range (-32767 to 32767)\n"
            "setDispParams: screenxoffset '2147483647' out of range (-32767 to 32767)\n"
            "setDispParams: screenyres '99999999999' out of range (-32767 to 32767)\n"
            "setDispParams: screenyoffset '-32768' out of range (-32767 to 32767)\n");
}

TEST_F(DispParamsTest, LongLinesDoNotOverflow) {
  // The key and its blank take 9 characters, which leaves 91 of the 300 for the name.
  writePar("diskname " + std::string(300, 'n') + "\n");
  DispParams p{};
  getDispParams(display_.get(), &p);
  EXPECT_EQ(std::string(p.diskname), std::string(91, 'n'));  // what fits the first 100 characters
}

TEST(DispParamsDeath, NullDisplayExits92) {
  DispParams p{};
  // The message is looked for on the child's stderr, and the exit code must match as well.
  EXPECT_EXIT(getDispParams(nullptr, &p), testing::ExitedWithCode(92),
              "getDispParams: got a NULL display");
}

}  // namespace
