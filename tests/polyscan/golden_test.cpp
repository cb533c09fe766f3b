// End to end: the renderer run as a program on the example scenes, its
// image file compared pixel by pixel with expected pictures.
//
// Two tiny scenes have their expected pictures worked out by hand below.
// The other references in tests/golden/ are regression references: renders
// that were looked at and judged right when they were made. After an
// intended change of the picture, rewrite them with
// TAVELLE_UPDATE_GOLDEN=1 and look at them again (kexconv file.6tv out.png).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "display/display.h"
#include "image/image.h"
#include "scene/attr_list_packets.h"
#include "scene/light_list.h"
#include "scene/poly_list_packets.h"
#include "scene/vert_list_packets.h"
#include "shading/default_sd.h"
#include "shading/light_attr_desc.h"
#include "shading/shader_desc.h"
#include "tests/display/display_fixture.h"
#include "tests/runtime/test_support.h"
#include "tests/support/run_program.h"

namespace {

struct Rgba {
  uint8_t r, g, b, a;
  bool operator==(const Rgba&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Rgba& c) {
  return os << "(" << int{c.r} << ", " << int{c.g} << ", " << int{c.b} << ", " << int{c.a} << ")";
}

// The picture of a native image file, top row first; empty when unreadable.
struct Picture {
  int32_t width = 0, height = 0;
  std::vector<std::vector<Rgba>> rows;
};
Picture readPicture(const std::string& name) {
  Picture pic;
  Image* image = newImage(IMAGE_KIND_KEX);
  takeRef(image);
  if (image->mth->openImage(image, name.c_str(), 0) == 0 && image->mth->prepReadImage(image, 0) == 0) {
    pic.width = image->xres;
    pic.height = image->yres;
    pic.rows.assign(pic.height, std::vector<Rgba>(pic.width));
    for (auto& row : pic.rows) {
      if (image->mth->fstrm2rgba8(image, pic.width, reinterpret_cast<uint8_t*>(row.data())) != pic.width) {
        pic = Picture{};
        break;
      }
    }
  }
  releaseRef(image);
  return pic;
}

::testing::AssertionResult samePicture(const Picture& got, const Picture& want) {
  if (got.width != want.width || got.height != want.height)
    return ::testing::AssertionFailure() << "size " << got.width << " x " << got.height << ", expected "
                                         << want.width << " x " << want.height;
  for (int32_t y = 0; y < want.height; ++y)
    for (int32_t x = 0; x < want.width; ++x)
      if (!(got.rows[y][x] == want.rows[y][x]))
        return ::testing::AssertionFailure() << "pixel " << x << ", " << y << " (from the top) is "
                                             << got.rows[y][x] << ", expected " << want.rows[y][x];
  return ::testing::AssertionSuccess();
}

// The source tree, from the examples' directory (absolute, unlike a
// __FILE__ that a compiler cache may have made relative).
std::string sourceRoot() {
  const std::string examples = EXAMPLES_DIR;  // <root>/examples
  return examples.substr(0, examples.rfind('/'));
}
std::string example(const std::string& name) { return sourceRoot() + "/examples/" + name; }
std::string golden(const std::string& name) { return sourceRoot() + "/tests/golden/" + name; }

bool exists(const std::string& name) {
  struct stat st{};
  return stat(name.c_str(), &st) == 0;
}

class Render : public DisplayTest {
 protected:
  ProgramRun render(const std::vector<std::string>& args) {
    RunOptions opts;
    // Table files (the textured scene's mip map) lie beside the scenes.
    opts.env = {{"TAVELLE_SCREEN", screenPath()}, {"STBLPATH", sourceRoot() + "/examples"}};
    opts.unset = {"ERROR", "STAMP", "WINDOW_REND", "PRMSPATH"};
    opts.workDir = dir().path();
    return runProgram(POLYSCAN_PATH, args, opts);
  }
  // Renders scene at w x h with the filter type, without the screen.
  Picture renderScene(const std::string& scene, int w, int h, int filterType, std::string* file = nullptr) {
    const std::string out = dir().file("out.6tv");
    ProgramRun r = render({"-D", "-R", "-r", std::to_string(w), std::to_string(h), "-f",
                           std::to_string(filterType), example(scene), out});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    if (file != nullptr) *file = out;
    return readPicture(out);
  }
};

// A hand-derived picture from rows of palette letters.
Picture fromLetters(const std::vector<std::string>& rows, const std::vector<std::pair<char, Rgba>>& palette) {
  Picture pic;
  pic.height = static_cast<int32_t>(rows.size());
  pic.width = static_cast<int32_t>(rows[0].size());
  for (const std::string& row : rows) {
    std::vector<Rgba> out;
    for (char c : row) {
      for (const auto& [letter, colour] : palette)
        if (letter == c) out.push_back(colour);
    }
    pic.rows.push_back(out);
  }
  return pic;
}

// tiny_half.pac on 8 x 4: an opaque red rectangle over x 2.5..5.5 and
// y 0.5..2.5 (pixels, y upwards), on transparent black.
//
// AHNV: the internal rows are the output rows; row r is sampled at y = r,
// so rows 1 and 2 (file rows 2 and 1) cross the rectangle. Pixels 2 and 5
// hold red for 8 of their 16 sixteenths: 255 * 8 >> 4 = 127 in red and
// alpha; pixels 3 and 4 are covered whole.
//
// AHSV: 9 internal rows for 4 output rows, the rectangle maps to internal
// y 1.125..5.625 and covers the samples of rows 2 to 5. Output row k blends
// rows 2k + 2, 2k + 1, 2k with weights 1, 2, 1 and divides by 4: row 3 sees
// no red; row 2 rows 6, 5, 4 -> weights 2 + 1 = 3 of 4: 255 * 3 >> 2 = 191
// whole, (127 * 3) >> 2 = 95 half; row 1 all 4: 255 and 127; row 0 rows
// 2, 1, 0 -> weight 1: 63 and 127 >> 2 = 31.
TEST_F(Render, HalfPixelRectangleMatchesItsHandDerivedPicture) {
  const Rgba o{0, 0, 0, 0}, F{255, 0, 0, 255}, h{127, 0, 0, 127};
  const Rgba a{191, 0, 0, 191}, b{95, 0, 0, 95}, c{63, 0, 0, 63}, d{31, 0, 0, 31};
  const std::vector<std::pair<char, Rgba>> palette = {{'.', o}, {'F', F}, {'h', h}, {'a', a},
                                                      {'b', b}, {'c', c}, {'d', d}};
  EXPECT_TRUE(samePicture(renderScene("tiny_half.pac", 8, 4, 1),
                          fromLetters({"........", "..hFFh..", "..hFFh..", "........"}, palette)));
  EXPECT_TRUE(samePicture(renderScene("tiny_half.pac", 8, 4, 2),
                          fromLetters({"........", "..baab..", "..hFFh..", "..dccd.."}, palette)));
}

// tiny_glass.pac on 4 x 2: an opaque white card, and over its right half a
// red pane of opacity 128 whose transmission colour is its own colour.
// Compositing the pane F over the card B: af = 128; red =
// (255 * 128) >> 8 + (255 * 128 * 255) >> 16 = 127 + 127 = 254; green and
// blue = 0 + (0 * ...) = 0 (the red filter stops them); alpha =
// (255 * 128) >> 8 + 128 = 255. Every pixel is covered whole by one
// surface, so every filter type gives the same picture.
TEST_F(Render, RedGlassOverWhiteMatchesItsHandDerivedPicture) {
  const std::vector<std::pair<char, Rgba>> palette = {{'W', {255, 255, 255, 255}}, {'R', {254, 0, 0, 255}}};
  const Picture want = fromLetters({"WWRR", "WWRR"}, palette);
  for (int filterType : {0, 1, 2, 4}) {
    SCOPED_TRACE(testing::Message() << "filter type " << filterType);
    EXPECT_TRUE(samePicture(renderScene("tiny_glass.pac", 4, 2, filterType), want));
  }
}

struct GoldenCase {
  const char* scene;
  int filterType;
};

TEST_F(Render, ExampleScenesMatchTheirRegressionReferences) {
  const GoldenCase cases[] = {
      {"showcase", 1},   {"showcase", 4},   {"flat_depth", 1},   {"flat_depth", 4},   {"gouraud", 1},
      {"gouraud", 4},    {"cinterp", 1},    {"cinterp", 4},      {"transparency", 1}, {"transparency", 4},
      {"shadow", 1},     {"shadow", 4},     {"phong", 1},        {"phong", 4},        {"textured", 1},
      {"textured", 4},
  };
  const bool update = std::getenv("TAVELLE_UPDATE_GOLDEN") != nullptr;
  for (const GoldenCase& c : cases) {
    const std::string ref = golden(std::string(c.scene) + "_f" + std::to_string(c.filterType) + ".6tv");
    SCOPED_TRACE(ref);
    std::string file;
    const Picture got = renderScene(std::string(c.scene) + ".pac", 64, 48, c.filterType, &file);
    ASSERT_EQ(got.width, 64);
    if (update) {
      ASSERT_EQ(std::system(("cp '" + file + "' '" + ref + "'").c_str()), 0);
      continue;
    }
    ASSERT_TRUE(exists(ref));
    EXPECT_TRUE(samePicture(got, readPicture(ref)));
  }
}

TEST_F(Render, NoScreenAndNoDiskStillRenders) {
  ProgramRun r = render({"-D", "-R", "-E", "-r", "64", "48", example("showcase.pac")});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(exists(dir().file("IMAGE.6tv")));
}

TEST_F(Render, DefaultImageNameUnderBuiltInParameters) {
  ProgramRun r = render({"-D", "-R", "-r", "8", "4", example("tiny_half.pac")});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(readPicture(dir().file("IMAGE.6tv")).width, 8);
}

TEST_F(Render, UncreatableImageExits11) {
  ProgramRun r = render({"-D", "-R", example("tiny_half.pac"), dir().file("no/such/dir.6tv")});
  EXPECT_EQ(r.exitCode, 11);
  EXPECT_NE(r.err.find("Error opening"), std::string::npos) << r.err;
}

// The image file is a native image: a name that promises another kind of
// file, or standard output (the header is written last, over the file's
// start), is refused before anything is rendered; from display.par too.
TEST_F(Render, ImageNamesOfOtherKindsExit11) {
  writeFile(dir().file("display.par"), "diskname from-par.png\n");
  struct Case {
    std::vector<std::string> args;
    std::string message;
    std::string file;
  };
  const std::string half = example("tiny_half.pac");
  const Case cases[] = {
      {{"-D", "-R", half, "out.png"},
       "polyscan: 'out.png' names a PNG file, but the image is a native image; name it *.6tv (kexconv converts it "
       "to PNG)\n",
       "out.png"},
      {{"-D", "-R", half, "OUT.PIX"}, "polyscan: 'OUT.PIX' names a PIX file, but", "OUT.PIX"},
      {{"-D", "-R", half, "shot.jpeg"}, "polyscan: 'shot.jpeg' names a JPEG file, but", "shot.jpeg"},
      {{"-D", "-R", half, "-"}, "polyscan: a native image cannot be written to standard output ('-'); name a file\n",
       "-"},
      {{"-R", half}, "polyscan: 'from-par.png' names a PNG file, but", "from-par.png"},
  };
  RunOptions opts;
  opts.env = {{"TAVELLE_SCREEN", screenPath()}, {"PRMSPATH", dir().path()}};
  opts.unset = {"ERROR", "STAMP", "WINDOW_REND"};
  opts.workDir = dir().path();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ProgramRun r = runProgram(POLYSCAN_PATH, c.args, opts);
    EXPECT_EQ(r.exitCode, 11);
    EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(exists(dir().file(c.file))) << "nothing written";
  }
  // Without an image file, the name does not matter.
  ProgramRun r = runProgram(POLYSCAN_PATH, {"-D", "-R", "-E", half, "out.png"}, opts);
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

// A window that does not fit the screen is drawn in part, and the renderer
// says so once; the image file holds all of it.
TEST_F(Render, WindowLargerThanTheScreenIsReportedOnce) {
  struct Case {
    std::vector<std::string> args;
    std::string windowRend;  // empty: not set
    std::string warning;     // empty: none
  };
  const std::string half = example("tiny_half.pac");
  const Case cases[] = {
      {{"-r", "1920", "1080"}, "",
       "polyscan: WARNING only 640 x 480 of the 1920 x 1080 window is on the 640 x 480 screen; WINDOW_REND chooses "
       "a larger screen mode\n"},
      {{"-r", "100", "50", "-o", "600", "0"}, "",
       "polyscan: WARNING only 40 x 50 of the 100 x 50 window is on the 640 x 480 screen; WINDOW_REND chooses a "
       "larger screen mode\n"},
      {{"-r", "1920", "1080", "-k", "2"}, "", ""},
      {{"-r", "1920", "1080", "-R"}, "", ""},
      {{"-r", "1920", "1080"}, "1920 1080", ""},
      {{"-r", "2560", "1440"}, "1920 1080",
       "polyscan: WARNING only 1920 x 1080 of the 2560 x 1440 window is on the 1920 x 1080 screen; WINDOW_REND "
       "chooses a larger screen mode\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.args[1] << " x " << c.args[2] << " WINDOW_REND " << c.windowRend);
    RunOptions opts;
    opts.env = {{"TAVELLE_SCREEN", screenPath()}};
    if (!c.windowRend.empty()) opts.env.push_back({"WINDOW_REND", c.windowRend});
    opts.unset = {"ERROR", "STAMP", "PRMSPATH"};
    if (c.windowRend.empty()) opts.unset.push_back("WINDOW_REND");
    opts.workDir = dir().path();
    std::vector<std::string> args = {"-D"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {half, "big.6tv"});
    ProgramRun r = runProgram(POLYSCAN_PATH, args, opts);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, c.warning);
    EXPECT_EQ(readPicture(dir().file("big.6tv")).width, std::stoi(c.args[1]));
  }
}

// The picture also goes to the screen: the window sits at the screen's
// bottom left, y upwards, each pixel quantised to the palette.
TEST_F(Render, PictureIsDrawnOnTheScreen) {
  for (const char* dither : {"", "-d"}) {
    SCOPED_TRACE(*dither ? "dithered" : "not dithered");
    std::vector<std::string> args = {"-D", "-E", "-r", "8", "4", example("tiny_half.pac")};
    if (*dither) args.insert(args.begin(), dither);
    ProgramRun r = render(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Display* d = newDisplay();
    ASSERT_NE(d, nullptr);
    takeRef(d);
    d->mths.setMode(d, DM_DISPMODE, DM_COLOR);
    uint8_t px[4];
    for (int x : {3, 4}) {
      for (int y : {1, 2}) {
        ASSERT_EQ(d->mths.getPix(d, static_cast<int16_t>(x), static_cast<int16_t>(y), px), 0);
        EXPECT_GT(px[0], 200) << x << ", " << y;
        EXPECT_LT(px[1], 60) << x << ", " << y;
        EXPECT_LT(px[2], 60) << x << ", " << y;
      }
    }
    for (int y : {0, 3}) {
      ASSERT_EQ(d->mths.getPix(d, 3, static_cast<int16_t>(y), px), 0);
      EXPECT_EQ(px[0] | px[1] | px[2], 0) << "row " << y;
    }
    releaseRef(d);
  }
}

TEST_F(Render, ShrunkDisplayOutputLeavesTheFileWhole) {
  ProgramRun r = render({"-D", "-k", "1", "-r", "8", "4", example("tiny_half.pac"), "k.6tv"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Rgba o{0, 0, 0, 0}, F{255, 0, 0, 255}, h{127, 0, 0, 127};
  EXPECT_TRUE(samePicture(readPicture(dir().file("k.6tv")),
                          fromLetters({"........", "..hFFh..", "..hFFh..", "........"},
                                      {{'.', o}, {'F', F}, {'h', h}})));
}

// Every filter type renders windows up to the image's 32767 rows whole
// (internal rasters of up to 16 x 32767 rows, where y is held with fewer
// fraction bits): tiny_glass.pac's white card and red pane cover every row.
// Taller ones are refused before the image file is made.
struct TallCase {
  int filterType;
  int height;
  bool fits;
};

TEST_F(Render, TallestRastersOfTheVerticalFiltersRenderWholeAndTallerAreRefused) {
  // (Every type at 32767 rows: slabs_large_test.cpp, in the Release build.)
  const TallCase cases[] = {{2, 16383, true}, {2, 16384, true}, {2, 32767, true},  {3, 10923, true},
                            {3, 21844, true}, {3, 21845, true}, {4, 8192, true},   {4, 16383, true},
                            {4, 16384, true}, {7, 16383, true}, {7, 16384, true},  {8, 2048, true},
                            {8, 4095, true},  {8, 4096, true},  {8, 32767, true},  {8, 32768, false},
                            {4, 32768, false}};
  const Rgba white{255, 255, 255, 255}, red{254, 0, 0, 255};
  for (const TallCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "filter type " << c.filterType << ", height " << c.height);
    const std::string out = dir().file("tall.6tv");
    std::remove(out.c_str());
    ProgramRun r = render({"-D", "-R", "-r", "2", std::to_string(c.height), "-f", std::to_string(c.filterType),
                           example("tiny_glass.pac"), out});
    if (!c.fits) {
      EXPECT_EQ(r.exitCode, 90);
      EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), "polyscan: '-r' value '32768' out of range\n");
      EXPECT_FALSE(exists(out)) << "nothing is written";
      continue;
    }
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Picture pic = readPicture(out);
    ASSERT_EQ(pic.width, 2);
    ASSERT_EQ(pic.height, c.height);
    int wrong = 0;
    for (const auto& row : pic.rows) wrong += !(row[0] == white) + !(row[1] == red);
    EXPECT_EQ(wrong, 0);
  }
}

// An opaque red flat quad over the middle of the window (device -0.5 to 0.5)
// whose attribute and vertex lists also hold a parallel light (descriptor 1,
// vertex 5), with a light list bound to those same lists, written before or
// after the polygons.
bool writeSharedLightScene(const std::string& path, bool lightsFirst) {
  Ref<AttrList> al(newAttrList(2, 0, 0));
  al->entries[0].desc = getDefaultSD(1);
  const uint8_t red[4] = {255, 0, 0, 255}, white[4] = {255, 255, 255, 255};
  std::memcpy(reinterpret_cast<uint8_t*>(al->entries[0].desc) + sd_at::colour, red, 4);
  al->entries[1].desc = newLightAttrDesc(white, 1.0, -1);
  const float h = 0.5f;
  const float verts[6][6] = {{-h, -h, 0, 0, 0.5f, -1}, {h, -h, 0, 0, 0.5f, -1}, {h, h, 0, 0, 0.5f, -1},
                             {-h, h, 0, 0, 0.5f, -1},  {-h, -h, 0, 0, 0.5f, -1}, {0, 0, 1, 1, 0, -1}};
  Ref<VertList> vl(newVertList(6, 6, 4, VL_FLOAT, 0));
  std::memcpy(vl->data, verts, sizeof verts);
  Ref<SimplePolys> pl(newSimplePolys(1, 1, PL_CLIPPED));
  pl->polys[0] = PolyRec{0, 0, 5, 0};
  Ref<LightList> ll(newLightList(1, 0, 0));
  ll->lights[0] = LightEntry{0, LT_POINT, 0, 1, 1, 5};

  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  Stream* s = fOpenStream(fd, 4096, STREAM_WRITE);
  int failed = putAttrListPac(s, al.get(), 0) | putVertListPac(s, vl.get(), 0);
  if (lightsFirst) failed |= putLightListPac(s, ll.get(), 0, 0);
  failed |= putPolyListPac(s, pl.get(), 0);
  if (!lightsFirst) failed |= putLightListPac(s, ll.get(), 0, 0);
  failed |= flushStream(s);
  closeStream(s);
  ::close(fd);
  return failed == 0;
}

// The light list reads its light from the polygons' own vertex list, which
// the intake has already put in raster form: the polygons are still drawn.
// On 8 x 4 the quad covers pixels 2 to 5 of rows 1 and 2 whole.
TEST_F(Render, LightListOverThePolygonsVertexListLeavesThemDrawn) {
  const Picture want = fromLetters({"........", "..RRRR..", "..RRRR..", "........"},
                                   {{'.', {0, 0, 0, 0}}, {'R', {255, 0, 0, 255}}});
  for (bool lightsFirst : {true, false}) {
    SCOPED_TRACE(lightsFirst ? "light list before the polygons" : "light list after the polygons");
    const std::string scene = dir().file("shared.pac"), out = dir().file("shared.6tv");
    ASSERT_TRUE(writeSharedLightScene(scene, lightsFirst));
    ProgramRun r = render({"-D", "-R", "-r", "8", "4", scene, out});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(samePicture(readPicture(out), want));
  }
}

}  // namespace
