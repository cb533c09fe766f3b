/*
 * Runs the screenview program on a screen file that this process has drawn, and checks the PNG it
 * writes. Drawing goes through the display's fillRow slot into the adapter's memory; the screen is
 * then closed and the child process finds the same file through TAVELLE_SCREEN. The picture is
 * compared pixel by pixel with memory looked up in the DAC, then at chosen points with the
 * expected colours. The second test covers the exit codes: 2 for bad arguments, 3 for an unusable
 * screen, 4 for an output that cannot be created.
 */
#include <png.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "display_fixture.h"
#include "tests/support/run_program.h"
#include "tests/support/read_png.h"

namespace {

struct Png {
  bool ok = false;
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;
  // Rows count from the top, three bytes per pixel. There is no range check, so readPng must have
  // succeeded and x and y must lie inside the picture.
  const uint8_t* at(uint32_t x, uint32_t y) const { return &rgb[(size_t{y} * width + x) * 3]; }
};

// A 6-bit DAC component as the monitor shows it: 0..63 spread over 0..255, rounded.
uint8_t dacToByteForTest(uint8_t v) { return static_cast<uint8_t>(std::lround(v * 255.0 / 63.0)); }

Png readPng(const std::string& path) {
  Png out;
  out.ok = readRgbPng(path, &out.width, &out.height, &out.rgb);
  return out;
}

class Screenview : public DisplayTest {
 protected:
  ProgramRun view(const std::vector<std::string>& args) {
    closeVideoScreen();  // what this program drew is on the screen for the next
    RunOptions opts;
    opts.env = {{"TAVELLE_SCREEN", screenPath()}};
    opts.unset = {"ERROR"};
    return runProgram(SCREENVIEW_PATH, args, opts);
  }
};

TEST_F(Screenview, ShowsWhatTheRunsDrew) {
  // Has to be in place before the display is opened; the 800 by 600 size is assumed by all the
  // coordinates below.
  setenv("WINDOW_REND", "800 600", 1);
  // As the renderer with dithering: item 2 first, so that filter type 0
  // loads the 252-colour palette.
  Ref<Display> display(openColourDisplay(0, true));
  ASSERT_TRUE(display);
  Display* d = display.get();
  // The renderer's sink: runs of one colour per row, clipped.
  const uint8_t red[4] = {255, 0, 0, 255}, blue[4] = {0, 0, 255, 255}, white[4] = {255, 255, 255, 255};
  // fillRow counts y from the bottom, so rows 0 to 99 become picture rows 500 to 599. Clipping
  // leaves columns 0 to 249 of the red run (-50 + 300 = 250) and 700 to 799 of the blue one.
  for (int16_t y = 0; y < 100; ++y) {
    d->mths.fillRow(d, -50, y, 300, red);     // from off the left edge
    d->mths.fillRow(d, 700, y, 300, blue);    // past the right edge
  }
  const uint8_t mauve[4] = {150, 90, 200, 255};
  for (int16_t y = 200; y < 300; ++y) d->mths.fillRow(d, 300, y, 200, mauve);
  d->shrink = 2;
  // Shrink 2 halves the coordinates twice, so four rows and four columns fall on one pixel: 400 /
  // 4 = 100. The white square replaces the red drawn there earlier.
  for (int16_t y = 0; y < 400; ++y) d->mths.fillRow(d, 0, y, 400, white);  // 100 x 100 at the corner
  d->shrink = 0;

  VideoScreen* s = openVideoScreen(true);
  // Copied now because view() closes the screen that s points into.
  std::vector<uint8_t> memory(s->memory, s->memory + 800 * 600);
  std::vector<uint8_t> dac(s->dac, s->dac + 768);

  std::string png = dir().file("screen.png");
  ProgramRun run = view({png});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  Png picture = readPng(png);
  ASSERT_TRUE(picture.ok);
  ASSERT_EQ(picture.width, 800u);
  ASSERT_EQ(picture.height, 600u);
  for (uint32_t y = 0; y < 600; ++y) {
    for (uint32_t x = 0; x < 800; ++x) {
      // Each memory byte is an index into the DAC's 256 entries of three components.
      const uint8_t* entry = &dac[3 * memory[y * 800 + x]];
      const uint8_t* got = picture.at(x, y);
      for (int c = 0; c < 3; ++c) ASSERT_EQ(got[c], dacToByteForTest(entry[c])) << x << "," << y;
    }
  }
  // Takes picture coordinates, with y from the top, unlike the y given to fillRow.
  auto expectColour = [&](uint32_t x, uint32_t y, uint8_t r, uint8_t g, uint8_t b) {
    const uint8_t* p = picture.at(x, y);
    EXPECT_EQ(p[0], r) << x << "," << y;
    EXPECT_EQ(p[1], g) << x << "," << y;
    EXPECT_EQ(p[2], b) << x << "," << y;
  };
  expectColour(0, 599, 255, 255, 255);   // shrunk white square, bottom left
  expectColour(99, 500, 255, 255, 255);
  expectColour(100, 599, 255, 0, 0);     // red beyond it
  expectColour(249, 550, 255, 0, 0);
  expectColour(250, 550, 0, 0, 0);
  expectColour(799, 500, 0, 0, 255);
  expectColour(699, 500, 0, 0, 0);
  expectColour(400, 499, 0, 0, 0);       // above the dithered band
  // The dithered band mixes palette colours around mauve.
  long sum[3] = {};
  // Mauve is not in the palette, so single pixels differ from it and only the mean can be checked.
  // Drawn rows 200 to 299 are picture rows 399 down to 300, and 200 * 100 pixels give the divisor
  // 20000.
  for (uint32_t y = 300; y < 400; ++y)
    for (uint32_t x = 300; x < 500; ++x)
      for (int c = 0; c < 3; ++c) sum[c] += picture.at(x, y)[c];
  EXPECT_NEAR(sum[0] / 20000.0, 150, 6);
  EXPECT_NEAR(sum[1] / 20000.0, 90, 6);
  EXPECT_NEAR(sum[2] / 20000.0, 200, 6);
}

TEST_F(Screenview, BadUseAndUnusableScreens) {
  EXPECT_EQ(view({}).exitCode, 2);
  ProgramRun two = view({"a.png", "b.png"});
  EXPECT_EQ(two.exitCode, 2);
  EXPECT_NE(two.err.find("more than one output file ('b.png')"), std::string::npos);
  EXPECT_NE(two.err.find("usage: screenview outPngFile"), std::string::npos);
  EXPECT_EQ(view({"-x", "a.png"}).exitCode, 2);

  // The fixture only chooses a path, so no screen file exists yet at this point.
  ProgramRun missing = view({dir().file("a.png")});
  EXPECT_EQ(missing.exitCode, 3);
  EXPECT_NE(missing.err.find("does not exist"), std::string::npos);
  EXPECT_NE(access(screenPath().c_str(), F_OK), 0);  // looking created nothing

  writeFile(screenPath(), "not a screen");
  ProgramRun foreign = view({dir().file("a.png")});
  EXPECT_EQ(foreign.exitCode, 3);
  EXPECT_NE(foreign.err.find("is not a screen file"), std::string::npos);

  // A foreign file would not be replaced, so it is removed before a real screen is made. Without a
  // good screen the next run would stop with 3 and never get as far as the output path.
  std::remove(screenPath().c_str());
  openVideoScreen(true);
  ProgramRun unwritable = view({dir().file("no/such/dir/a.png")});
  EXPECT_EQ(unwritable.exitCode, 4);
  EXPECT_NE(unwritable.err.find("Cannot create"), std::string::npos);

  ProgramRun toStdout = view({"-"});
  EXPECT_EQ(toStdout.exitCode, 0);
  // A PNG starts with a byte that is not text, and the letters follow it.
  EXPECT_EQ(toStdout.out.substr(1, 3), "PNG");
}

}  // namespace
