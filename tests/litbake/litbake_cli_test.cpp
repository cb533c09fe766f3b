// End to end: litbake run as a program on packet files built here, its
// output read back and drawn by the renderer.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "examples/scene_writer.h"
#include "image/image.h"
#include "litbake/vec3.h"
#include "litbake/vert_values.h"
#include "scene/packet_context.h"
#include "scene/packet_filter.h"
#include "shading/shader.h"
#include "tests/runtime/test_support.h"
#include "tests/support/run_program.h"

namespace {
using namespace scene_writer;

// The variables are unset so that the environment of whoever runs the tests can't change the
// result. The program works inside the temporary directory, which is why the tests pass bare file
// names.
ProgramRun runIn(const TempDir& dir, const char* program, const std::vector<std::string>& args) {
  RunOptions opts;
  opts.unset = {"ERROR", "STAMP", "WINDOW_REND", "PRMSPATH", "PACPATH"};
  opts.workDir = dir.path();
  return runProgram(program, args, opts);
}

// Compared character for character with standard error, so a change to the program's usage text
// has to be made here too.
const char kUsage[] =
    "Usage:   litbake [options] inPacFile outPacFile [match]\n"
    "options: [-f] [-n] [-P] [-S] [-l dx dy dz r g b] [-L x y z r g b]\n"
    "         [-D x y z dx dy dz r g b tableName]\n";

struct BadLine {
  std::vector<std::string> args;
  std::string message;  // printed before the usage text
};

// The cases cover too few and too many file names, an unknown option and options cut short: -D
// gets nine of its ten values, -l five of its six. In the -D case the option follows the names, so
// options are accepted there as well.
TEST(LitbakeCli, BadCommandLinesPrintTheUsageAndExit90) {
  const BadLine cases[] = {
      {{}, ""},
      {{"in.pac"}, ""},
      {{"a", "b", "c", "d"}, ""},
      {{"-x", "a", "b"}, "litbake: '-x' unknown option\n"},
      {{"a", "b", "-D", "1", "2", "3", "4", "5", "6", "7", "8", "9"}, "litbake: '-D' more values expected\n"},
      {{"-l", "0", "0", "-1", "255", "255"}, "litbake: '-l' more values expected\n"},
  };
  TempDir dir;
  for (const BadLine& c : cases) {
    // The first case has no arguments, so args[0] can't be read without this test.
    SCOPED_TRACE(c.args.empty() ? "no arguments" : c.args[0]);
    const ProgramRun r = runIn(dir, LITBAKE_PATH, c.args);
    EXPECT_EQ(r.exitCode, 90);
    EXPECT_EQ(r.err, c.message + kUsage);
  }
}

TEST(LitbakeCli, DoubleDashPrintsTheVersionBanner) {
  TempDir dir;
  const ProgramRun r = runIn(dir, LITBAKE_PATH, {"--version"});
  EXPECT_EQ(r.exitCode, 90);
  // rfind with position 0 can match just at the start, so this asks whether the text begins with
  // the banner.
  EXPECT_EQ(r.err.rfind("litbake\n\tTavelle V3.24 ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find(kUsage), std::string::npos);
}

// Packets of kinds litbake has no action for, the second needing a pad byte.
std::string foreignPackets() {
  // Built from character lists because the headers contain zero bytes, which would end a C string.
  // The length sits in the fifth byte of each header: 4 for clip, and 3 for abc, which leaves out
  // the pad byte.
  std::string f;
  f += std::string{14, 0, 0, 0, 4, 0, 0, 0} + "clip";
  f += std::string{static_cast<char>(200), 3, 7, 0, 3, 0, 0, 0} + "abc" + std::string(1, '\0');
  return f;
}

TEST(LitbakeCli, FileWithoutPolygonListsIsCopied) {
  TempDir dir;
  writeFile(dir.file("in.pac"), foreignPackets());
  const ProgramRun r = runIn(dir, LITBAKE_PATH, {"in.pac", "out.pac"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // Compared whole, so header bytes and the pad byte have to survive the copy as well.
  EXPECT_EQ(readFile(dir.file("out.pac")), foreignPackets());
}

TEST(LitbakeCli, StandardInputAndOutput) {
  TempDir dir;
  writeFile(dir.file("in.pac"), foreignPackets());
  RunOptions opts;
  opts.workDir = dir.path();
  opts.stdinFile = dir.file("in.pac");
  opts.unset = {"ERROR", "STAMP"};
  // A dash in place of a file name stands for standard input or standard output.
  const ProgramRun r = runProgram(LITBAKE_PATH, {"-", "-"}, opts);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, foreignPackets());
}

// Twelve lights are two over the limit, yet the warning comes once. The unknown -Q at the very end
// proves that parsing went on past the surplus lights, and it is what causes exit code 90.
TEST(LitbakeCli, ElevenLightsWarnOnceAndTheRestIsStillParsed) {
  TempDir dir;
  writeFile(dir.file("in.pac"), foreignPackets());
  std::vector<std::string> args;
  for (int i = 0; i < 12; ++i) args.insert(args.end(), {"-l", "0", "0", "-1", "255", "255", "255"});
  args.insert(args.end(), {"in.pac", "out.pac", "-Q"});
  const ProgramRun r = runIn(dir, LITBAKE_PATH, args);
  EXPECT_EQ(r.exitCode, 90);
  EXPECT_EQ(r.err, std::string("Max of (10) lights exceeded, some ignored\n") +
                       "litbake: '-Q' unknown option\n" + kUsage);
}

// The polygon lists of a packet file, with what the readers bound them to.
std::vector<Ref<PolyList>> readPolyLists(const std::string& path) {
  std::vector<Ref<PolyList>> lists;
  PacketContext ctx;
  initPacketContext(&ctx, &lists);
  initGetPL(&ctx, [](PolyList* pl, Stream*, const PacketHeader*, PacketContext* c) {
    // The context's argument is the vector passed to initPacketContext. Holding the lists by Ref
    // keeps them readable after the context is freed below.
    static_cast<std::vector<Ref<PolyList>>*>(c->argument)->emplace_back(pl);
    return 0;
  });
  // The facet array needs the wider mask because its tag carries HA_FACETARRAY beside the packet
  // kind; the others match on the kind alone. The zero entry ends the table.
  const PacketAction actions[] = {{makeTag(PAC_HOMARRAY, HA_FACETARRAY, 0), 0xffff, getFAPac},
                                  {PAC_ATTRLIST, 0xff, getALPac},
                                  {PAC_VERTLIST, 0xff, getVLPac},
                                  {PAC_SIMPLEPOLYS, 0xff, getPLPac},
                                  {PAC_INDEXPOLYS, 0xff, getPLPac},
                                  {0, 0, nullptr}};
  PacketFilter* filter = newPacketFilter(path.c_str(), nullptr, nullptr);
  EXPECT_NE(filter, nullptr);
  // An ASSERT can't be used in a function that returns a value, so the null case is skipped by
  // hand after the EXPECT.
  if (filter != nullptr) {
    EXPECT_EQ(filterPackets(filter, actions, &ctx), 0);
    freePacketFilter(filter);
  }
  freePacketContext(&ctx);
  return lists;
}

// Image rows are read straight into an array of these through a byte pointer, so the struct must
// stay four bytes in the order r, g, b, a.
struct Rgba {
  uint8_t r, g, b, a;
  bool operator==(const Rgba&) const = default;
};
// The pixels of a native image file, top row first; empty when unreadable.
std::vector<Rgba> readPixels(const std::string& name, int32_t* width) {
  std::vector<Rgba> pixels;
  Image* image = newImage(IMAGE_KIND_KEX);
  takeRef(image);
  if (image->mth->openImage(image, name.c_str(), 0) == 0 && image->mth->prepReadImage(image, 0) == 0) {
    *width = image->xres;
    // Sized from the image itself, after opening has filled in its resolution, so that each row
    // has its place at y * xres.
    pixels.resize(static_cast<size_t>(image->xres) * image->yres);
    for (int32_t y = 0; y < image->yres; ++y)
      if (image->mth->fstrm2rgba8(image, image->xres, reinterpret_cast<uint8_t*>(&pixels[y * image->xres])) !=
          image->xres)
        pixels.clear();
  }
  releaseRef(image);
  return pixels;
}

// Draws a scene with the renderer at 64 x 48 pixels and reads the picture back. The pixel indices
// used in the tests, such as row * 64 + column, depend on this size.
std::vector<Rgba> render(const TempDir& dir, const std::string& scene, const std::string& picture) {
  const ProgramRun r = runIn(dir, POLYSCAN_PATH, {"-D", "-R", "-r", "64", "48", "-f", "1", scene, picture});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  int32_t width = 0;
  return readPixels(dir.file(picture), &width);
}

// The gouraud intensity the default light gives a normal, as baked.
float defaultLightIntensity(Vec3 n) {
  Ref<LightList> ll(getDefaultLightList());
  // Converted to floats first, because the direction is read with getVar and used in float
  // arithmetic. Its x, y and z are in slots 2, 3 and 5; slot 4 is not part of it.
  convVertList(ll->vertList, VL_FLOAT);
  const int v = ll->lights[0].firstVert;
  const Vec3 l = normalise({getVar(ll->vertList, v, 2), getVar(ll->vertList, v, 3), getVar(ll->vertList, v, 5)});
  const float c = dot(normalise(n), l);
  // Squaring would lose the sign, so it is put back for normals facing away: a cosine of 0.5 gives
  // 64, one of -0.5 gives -64.
  return (c >= 0 ? c * c : -(c * c)) * 256.0f;
}

// Two gouraud quads with normals, one of them tilted.
std::vector<ListPlan> litScene(bool baked) {
  // Builds the same geometry in two forms: with normals for litbake to shade, or with the
  // intensity already in the first value. The quads lie in the left and right halves of the
  // picture and use one shader entry each.
  const Vec3 normals[2] = {{0, 0, -1}, {1, 0, -1}};
  ListPlan l{{{kGouraud, {255, 255, 255, 255}}, {kGouraud, {255, 160, 40, 255}}}, {}, 6};
  for (int16_t q = 0; q < 2; ++q) {
    Poly p = quad(q == 0 ? -0.9f : 0.1f, -0.8f, q == 0 ? -0.1f : 0.9f, 0.8f, 0.5f, q);
    const Vec3 n = normals[q];
    for (V& v : p.verts) {
      if (baked) {
        v.f[0] = defaultLightIntensity(n);
      } else {
        v.f[0] = n.x, v.f[1] = n.y, v.f[2] = n.z;
      }
    }
    l.polys.push_back(p);
  }
  return {l};
}

// Litbake's output has to draw exactly like a scene whose intensities were worked out in this
// test. The stored values are compared with a small tolerance, the pictures pixel by pixel.
TEST(LitbakeBake, GouraudSceneDrawsLikeItsHandBakedTwin) {
  TempDir dir;
  ASSERT_TRUE(writeScene(dir.file("lit.pac"), litScene(false)));
  ASSERT_TRUE(writeScene(dir.file("twin.pac"), litScene(true)));
  const ProgramRun r = runIn(dir, LITBAKE_PATH, {"lit.pac", "baked.pac"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");

  std::vector<Ref<PolyList>> lists = readPolyLists(dir.file("baked.pac"));
  ASSERT_EQ(lists.size(), 1u);
  const PolyList* pl = lists[0].get();
  EXPECT_TRUE(pl->flags & PL_BAKED);
  ASSERT_EQ(pl->vertList->numVars, 6);
  EXPECT_NEAR(getVar(pl->vertList, 0, 2), defaultLightIntensity({0, 0, -1}), 1e-3f);
  // Vertex 5 belongs to the second, tilted quad.
  EXPECT_NEAR(getVar(pl->vertList, 5, 2), defaultLightIntensity({1, 0, -1}), 1e-3f);
  EXPECT_EQ(getVar(pl->vertList, 0, 3), 0.0f) << "a second light is missing";
  // Releases the lists; pl points into them and must not be used after this.
  lists.clear();

  const std::vector<Rgba> baked = render(dir, "baked.pac", "baked.6tv");
  const std::vector<Rgba> twin = render(dir, "twin.pac", "twin.6tv");
  ASSERT_FALSE(baked.empty());
  EXPECT_TRUE(baked == twin);
  // Row 24 at columns 16 and 48 is the middle of each quad. Without these checks two equally blank
  // pictures would pass as equal.
  const Rgba left = baked[24 * 64 + 16], right = baked[24 * 64 + 48];
  EXPECT_GT(left.r, 0);
  EXPECT_NE(left, right) << "the two quads are lit differently";
}

// A gouraud CINTERP triangle facing a full white light straight on: every
// vertex gets the colour 255 x (kd + ka) / 256 of each channel, so the
// renderer fills it with (199, 99, 49, 255), along its closing edge too.
TEST(LitbakeBake, EvenlyLitCinterpTriangleIsOneColour) {
  TempDir dir;
  ListPlan l{{{kGouraud, {200, 100, 50, 255}, CINTERP}}, {}, 6};
  l.polys.push_back({{{-0.9f, -0.9f, 0.5f, {0, 0, -1}}, {0.9f, -0.9f, 0.5f, {0, 0, -1}},
                      {0.0f, 0.9f, 0.5f, {0, 0, -1}}},
                     0});
  ASSERT_TRUE(writeScene(dir.file("ci.pac"), {l}));
  const ProgramRun r = runIn(dir, LITBAKE_PATH, {"-l", "0", "0", "-1", "255", "255", "255", "ci.pac", "baked.pac"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<Rgba> pixels = render(dir, "baked.pac", "baked.6tv");
  // Stops here on a short picture, as the loop below indexes all 64 x 48 pixels.
  ASSERT_EQ(pixels.size(), 64u * 48u);
  // Rows 10 to 40 from the top, pixels well inside the edges.
  int inside = 0, wrong = 0;
  for (int y = 10; y <= 40; ++y) {
    // The apex is 2.4 rows below the top, the base 28.8 pixels to each side.
    const double half = 28.8 * (y + 0.5 - 2.4) / 43.2;
    for (int x = 0; x < 64; ++x) {
      if (std::fabs(x + 0.5 - 32.0) > half - 2.0) continue;
      ++inside;
      // The products are cut, not rounded: 200 x 255 / 256 is 199.2, 100 gives 99.6 and 50 gives
      // 49.8, hence 199, 99 and 49.
      wrong += !(pixels[y * 64 + x] == Rgba{199, 99, 49, 255});
    }
  }
  // Makes sure that the loop tested a fair number of pixels, since zero wrong ones out of none
  // would prove nothing.
  EXPECT_GT(inside, 600);
  EXPECT_EQ(wrong, 0);
}

TEST(LitbakeBake, CommandLineLightReplacesTheFileLightsAndIsWrittenFirst) {
  TempDir dir;
  ASSERT_TRUE(writeScene(dir.file("lit.pac"), litScene(false)));
  // The blue value 0.9 is cut to the byte 0, not rounded up to 1.
  const ProgramRun r = runIn(dir, LITBAKE_PATH, {"-l", "0", "0", "-1", "255", "128", "0.9", "lit.pac", "out.pac"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string out = readFile(dir.file("out.pac"));
  ASSERT_GT(out.size(), 8u);
  // The light list's attribute list comes first: one light descriptor.
  EXPECT_EQ(out[0], PAC_ATTRLIST);
  EXPECT_NE(out.find(std::string{'\x03', 0, 1, 0, 18, 0, 0, 0, '\xff', '\xff', '\xff', '\x80', '\0'}),
            std::string::npos)
      << "colour bytes 255, 128, 0";
  std::vector<Ref<PolyList>> lists = readPolyLists(dir.file("out.pac"));
  ASSERT_EQ(lists.size(), 1u);
  // The given light shines straight on the first quad, so its cosine is 1. The second quad's
  // normal (1, 0, -1) has a squared cosine of one half, which gives 128.
  EXPECT_NEAR(getVar(lists[0]->vertList, 0, 2), 256.0f, 1e-3f);
  EXPECT_NEAR(getVar(lists[0]->vertList, 5, 2), 128.0f, 1e-3f);
}

// Baking may change what is stored for a flat scene but not its picture. Exit code 0 also shows
// that a flat list counts as shaded.
TEST(LitbakeBake, FlatSceneDrawsAsBefore) {
  TempDir dir;
  const std::string scene = std::string(EXAMPLES_DIR) + "/flat_depth.pac";
  const ProgramRun r = runIn(dir, LITBAKE_PATH, {scene, "baked.pac"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<Rgba> baked = render(dir, "baked.pac", "baked.6tv");
  ASSERT_FALSE(baked.empty());
  EXPECT_TRUE(baked == render(dir, scene, "plain.6tv"));
}

// Two ways to end up with nothing shaded: vertices of five values, which have no room for a
// normal, and a list that was baked in an earlier run. The first is still written to the output.
TEST(LitbakeBake, NothingShadedEndsWith93) {
  TempDir dir;
  ListPlan few{{{kGouraud, {255, 255, 255, 255}}}, {quad(-0.5f, -0.5f, 0.5f, 0.5f, 0.5f, 0)}, 5};
  ASSERT_TRUE(writeScene(dir.file("few.pac"), {few}));
  ProgramRun r = runIn(dir, LITBAKE_PATH, {"few.pac", "out.pac"});
  EXPECT_EQ(r.exitCode, 93) << r.err;
  EXPECT_EQ(readPolyLists(dir.file("out.pac")).size(), 1u) << "written unshaded";

  ASSERT_TRUE(writeScene(dir.file("lit.pac"), litScene(false)));
  ASSERT_EQ(runIn(dir, LITBAKE_PATH, {"lit.pac", "once.pac"}).exitCode, 0);
  r = runIn(dir, LITBAKE_PATH, {"once.pac", "twice.pac"});
  EXPECT_EQ(r.exitCode, 93);
  EXPECT_EQ(r.err, "litbake: WARNING poly list has already been litbaked!\n");
}

// A missing input file and a malformed match both end with 34, while a run that fails on its
// packets ends with 35.
TEST(LitbakeBake, FailuresEndWithTheirCodes) {
  TempDir dir;
  ASSERT_TRUE(writeScene(dir.file("lit.pac"), litScene(false)));
  EXPECT_EQ(runIn(dir, LITBAKE_PATH, {"missing.pac", "out.pac"}).exitCode, 34);
  EXPECT_EQ(runIn(dir, LITBAKE_PATH, {"lit.pac", "out.pac", "M=99 x"}).exitCode, 34);
  // Polygon lists without their attribute lists cannot be bound.
  EXPECT_EQ(runIn(dir, LITBAKE_PATH, {"lit.pac", "out.pac", "^M=9"}).exitCode, 35);
}
TEST(LitbakeBake, FacetLinkWithoutAFacetArrayIsRefused) {
  // A polygon naming facet entry 0 (index -2) in a file that has no facet
  // array: reported as a bad attribute, not a read through a null record.
  TempDir dir;
  std::vector<ListPlan> scene = litScene(false);
  // The other quad keeps its valid index, so the message can come from this polygon alone.
  scene[0].polys[0].attr = -2;
  ASSERT_TRUE(writeScene(dir.file("lit.pac"), scene));
  const ProgramRun r = runIn(dir, LITBAKE_PATH, {"lit.pac", "out.pac"});
  EXPECT_EQ(r.exitCode, 50);
  EXPECT_NE(r.err.find("setShade: bad polygon attribute\n"), std::string::npos) << r.err;
}

}  // namespace
