/*
 * Runs the screenwatch program as a separate process against a screen file and judges it by exit
 * code, error text and the PNG it saves. The fixture draws a known pattern, and watch closes the
 * screen and starts the program with its environment set. Exit codes tell the failures apart: 2
 * for the command line, 3 for the screen, 4 for the shot and 5 for the display.
 */
#include <png.h>

#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "watch_fixture.h"
#include "tests/support/read_png.h"

namespace {

struct Png {
  bool ok = false;
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;
  // Pixels are packed three bytes each, row after row, with no bounds check, so x and y must lie
  // inside a picture that was read successfully.
  Rgb at(uint32_t x, uint32_t y) const {
    const uint8_t* p = &rgb[(size_t{y} * width + x) * 3];
    return {p[0], p[1], p[2]};
  }
};

Png readPng(const std::string& path) {
  Png out;
  out.ok = readRgbPng(path, &out.width, &out.height, &out.rgb);
  return out;
}

class Screenwatch : public WatchTest {
 protected:
  // SDL's dummy driver: a window with no display behind it.
  ProgramRun watch(const std::vector<std::string>& args, const char* videoDriver = "dummy") {
    closeVideoScreen();  // what this test drew is on the screen for the program
    RunOptions opts;
    opts.env = {{"TAVELLE_SCREEN", screenPath()}, {"SDL_VIDEODRIVER", videoDriver}};
    opts.unset = {"ERROR"};
    return runProgram(SCREENWATCH_PATH, args, opts);
  }
};

TEST_F(Screenwatch, ShowsTheScreenAndEndsAfterTheFramesAsked) {
  ASSERT_NE(drawPattern(), nullptr);
  std::string before = readFile(screenPath());
  ProgramRun run = watch({"-n", "2"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // The file is compared byte for byte, so the program must leave no trace of its own in the
  // screen it watches.
  EXPECT_EQ(readFile(screenPath()), before) << "watching changed the screen";
}

TEST_F(Screenwatch, EndsAfterTheTimeAsked) {
  ASSERT_NE(drawPattern(), nullptr);
  ProgramRun run = watch({"-t", "0.3"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
}

// What the window showed, read back: each screen pixel a block of scale x scale.
TEST_F(Screenwatch, ShotHoldsTheScaledWindow) {
  ASSERT_NE(drawPattern(), nullptr);
  for (int scale : {1, 3}) {
    std::string shot = dir().file("shot" + std::to_string(scale) + ".png");
    ProgramRun run = watch({"-n", "2", "-s", std::to_string(scale), "-o", shot});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    Png picture = readPng(shot);
    ASSERT_TRUE(picture.ok);
    // The size is asserted before any pixel is read, because at() would index past the data of a
    // smaller picture.
    ASSERT_EQ(picture.width, uint32_t{kWidth} * scale);
    ASSERT_EQ(picture.height, uint32_t{kHeight} * scale);
    for (const PatternPixel& p : kPatternPixels)
      for (int dy = 0; dy < scale; ++dy)
        for (int dx = 0; dx < scale; ++dx)
          EXPECT_EQ(picture.at(p.x * scale + dx, p.y * scale + dy), p.rgb)
              << "scale " << scale << " at " << p.x << "," << p.y;
  }
}

TEST_F(Screenwatch, BadCommandLinesGetTheUsage) {
  ASSERT_NE(drawPattern(), nullptr);
  const std::vector<std::string> cases[] = {
      {"-x"},       {"-s"},        {"-s", "0"},   {"-s", "9"},       {"-s", "2x"}, {"-n", "0"},
      {"-n", "-3"}, {"-n", "abc"}, {"-t", "0"},   {"-t", "nan"},     {"-t", "inf"}, {"-o"},
      {"stray"},
  };
  for (const auto& args : cases) {
    ProgramRun run = watch(args);
    EXPECT_EQ(run.exitCode, 2) << args[0];
    EXPECT_NE(run.err.find("screenwatch: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("usage: screenwatch"), std::string::npos) << run.err;
  }
  ProgramRun help = watch({"-h"});
  EXPECT_EQ(help.exitCode, 2);
  // Searching backward from position 0 can match only at the start, so with -h the usage must come
  // first, without the error line a bad option gets.
  EXPECT_EQ(help.err.rfind("usage: screenwatch", 0), 0u) << help.err;
}

TEST_F(Screenwatch, NoUsableScreenIsReported) {
  // Nothing has been drawn in this test, so the screen file does not exist yet.
  ProgramRun missing = watch({"-n", "1"});
  EXPECT_EQ(missing.exitCode, 3);
  EXPECT_NE(missing.err.find(screenPath()), std::string::npos) << missing.err;
  EXPECT_FALSE(std::ifstream(screenPath()).good()) << "watching made a screen";

  writeFile(screenPath(), "not a screen file at all");
  ProgramRun foreign = watch({"-n", "1"});
  EXPECT_EQ(foreign.exitCode, 3);
  EXPECT_NE(foreign.err.find(screenPath()), std::string::npos) << foreign.err;
  EXPECT_EQ(readFile(screenPath()), "not a screen file at all");
}

TEST_F(Screenwatch, NoDisplayIsReported) {
  ASSERT_NE(drawPattern(), nullptr);
  closeVideoScreen();
  // The options are built here instead of through watch, because the display variables must be
  // unset too. Otherwise a developer's own desktop would give the x11 driver a display to open.
  RunOptions opts;
  opts.env = {{"TAVELLE_SCREEN", screenPath()}, {"SDL_VIDEODRIVER", "x11"}};
  opts.unset = {"ERROR", "DISPLAY", "WAYLAND_DISPLAY"};
  std::string shot = dir().file("never.png");
  ProgramRun run = runProgram(SCREENWATCH_PATH, {"-n", "1", "-o", shot}, opts);
  EXPECT_EQ(run.exitCode, 5);
  EXPECT_EQ(run.err.rfind("screenwatch: no display available", 0), 0u) << run.err;
  EXPECT_FALSE(std::ifstream(shot).good()) << "an empty shot was left behind";
}

TEST_F(Screenwatch, UnwritableShotIsReported) {
  ASSERT_NE(drawPattern(), nullptr);
  // The parent directory is never created, so the shot cannot be opened while the screen itself is
  // fine. That separates exit code 4 from the screen's 3.
  std::string shot = dir().file("no-such-dir/shot.png");
  ProgramRun run = watch({"-n", "1", "-o", shot});
  EXPECT_EQ(run.exitCode, 4);
  EXPECT_NE(run.err.find("screenwatch: Cannot create '" + shot + "'"), std::string::npos)
      << run.err;
}

}  // namespace
