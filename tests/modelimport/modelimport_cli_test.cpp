// modelimport run as a program, its output drawn by the renderer and baked
// by the pre-shader; and its answers to bad input.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "image/image.h"
#include "runtime/object.h"
#include "tests/runtime/test_support.h"
#include "tests/support/run_program.h"

namespace {

// A unit cube around the origin, as OBJ text.
const char kCube[] =
    "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\n"
    "v -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
    "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 4 8 7 3\nf 1 5 8 4\nf 2 3 7 6\n";

// Four bytes with no padding, in the order the image reader writes them: fstrm2rgba8 fills arrays
// of this struct through a uint8_t pointer, so a field added or moved here would garble the pixels
// read. The defaulted equality also lets whole pictures be compared as vectors.
struct Rgba {
  uint8_t r, g, b, a;
  bool operator==(const Rgba&) const = default;
};

// Programs run with the temporary directory as their working directory, so tests pass them bare
// file names. Code in the test process itself does not work there and has to go through
// dir_.file().
class ModelImport : public testing::Test {
 protected:
  ProgramRun run(const char* program, const std::vector<std::string>& args) {
    RunOptions opts;
    opts.env = {{"TAVELLE_SCREEN", dir_.file("screen")}};
    // Settings in the environment of whoever starts the tests could otherwise change what the
    // programs do or print.
    opts.unset = {"ERROR", "STAMP", "WINDOW_REND", "PRMSPATH"};
    opts.workDir = dir_.path();
    return runProgram(program, args, opts);
  }
  ProgramRun import(const std::vector<std::string>& args) { return run(MODELIMPORT_PATH, args); }
  // Renders a packet file at 64 x 48; the pixels top row first, empty when unreadable.
  std::vector<Rgba> render(const std::string& scene) {
    const ProgramRun r = run(POLYSCAN_PATH, {"-D", "-R", "-r", "64", "48", scene, "pic.6tv"});
    // Not an ASSERT, because gtest's fatal assertions need a function that returns void. After a
    // failed run the reading below still takes place.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<Rgba> pixels;
    Image* image = newImage(IMAGE_KIND_KEX);
    takeRef(image);
    // The order matters: the image is opened, then prepared for reading, and its size is looked at
    // after both have returned 0. A picture of another size leaves the vector empty, which callers
    // catch by asserting 64 * 48 pixels.
    if (image->mth->openImage(image, dir_.file("pic.6tv").c_str(), 0) == 0 &&
        image->mth->prepReadImage(image, 0) == 0 && image->xres == 64 && image->yres == 48) {
      pixels.resize(64 * 48);
      for (int32_t y = 0; y < 48; ++y)
        if (image->mth->fstrm2rgba8(image, 64, reinterpret_cast<uint8_t*>(&pixels[y * 64])) != 64) pixels.clear();
    }
    releaseRef(image);
    return pixels;
  }
  // The ASSERT on the size leaves this helper but not the test that called it. It has to come
  // before the indexing, since an empty picture has no pixel 24 * 64 + 32 (row 24, column 32).
  void expectCubeInTheMiddle(const std::string& scene) {
    const std::vector<Rgba> pixels = render(scene);
    ASSERT_EQ(pixels.size(), 64u * 48u);
    const Rgba centre = pixels[24 * 64 + 32];
    EXPECT_EQ(centre.a, 255) << "the cube covers the centre";
    EXPECT_GT(centre.r + centre.g + centre.b, 0);
    const Rgba background{0, 0, 0, 0};
    // First and last pixel of the top and bottom rows. They must be zero in alpha too, so an
    // opaque black background would fail.
    for (int at : {0, 63, 47 * 64, 47 * 64 + 63}) EXPECT_EQ(pixels[at], background) << "corner " << at;
  }
  TempDir dir_;
};

// No camera is given, so the importer's own choice of view has to put the cube in the middle and
// leave the corners free. The same must hold after litbake has rewritten the scene.
TEST_F(ModelImport, CubeRendersAndBakes) {
  writeFile(dir_.file("cube.obj"), kCube);
  ProgramRun r = import({"cube.obj", "cube.pac"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  expectCubeInTheMiddle("cube.pac");
  r = run(LITBAKE_PATH, {"cube.pac", "baked.pac"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  expectCubeInTheMiddle("baked.pac");
}

TEST_F(ModelImport, FlatShadingAndOwnCameraAndLight) {
  // Multiplied by the light colour 255 200 100 used below, this paint gives 255, 100 and 25, which
  // is why red over green over blue is expected on the lit faces.
  writeFile(dir_.file("cube.mtl"), "newmtl paint\nKd 1 0.5 0.25\n");
  writeFile(dir_.file("cube.obj"), std::string("mtllib cube.mtl\nusemtl paint\n") + kCube);
  // Seen from a corner, three faces show; flat shading lights each as one
  // facet, as the pre-shader's -P does with the smooth output.
  const std::vector<std::string> camera{"-e", "4", "3", "5", "-t", "0", "0", "0", "-v", "40", "-r", "64", "48",
                                        "-l", "0", "1", "-1", "-c", "255", "200", "100"};
  // Both imports share one camera and light and differ in -F alone; otherwise the two pictures
  // could not be compared pixel for pixel.
  std::vector<std::string> args = camera;
  args.insert(args.begin(), "-F");
  args.insert(args.end(), {"cube.obj", "flat.pac"});
  ProgramRun r = import(args);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  args = camera;
  args.insert(args.end(), {"cube.obj", "smooth.pac"});
  r = import(args);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ASSERT_EQ(run(LITBAKE_PATH, {"flat.pac", "flat_lit.pac"}).exitCode, 0);
  ASSERT_EQ(run(LITBAKE_PATH, {"-P", "smooth.pac", "facets_lit.pac"}).exitCode, 0);
  const std::vector<Rgba> flat = render("flat_lit.pac");
  // Has to precede the comparison: two unreadable pictures would both be empty and so count as
  // equal.
  ASSERT_EQ(flat.size(), 64u * 48u);
  EXPECT_EQ(flat, render("facets_lit.pac"));
  EXPECT_EQ(flat[0], (Rgba{0, 0, 0, 0}));
  // The top, front and right faces: each one opaque colour, no two alike,
  // lit in the light's colour (red over green over blue).
  const Rgba top = flat[12 * 64 + 30], front = flat[30 * 64 + 26], right = flat[28 * 64 + 38];
  for (const Rgba& face : {top, front, right}) {
    EXPECT_EQ(face.a, 255);
    EXPECT_GT(face.r, face.g);
    EXPECT_GT(face.g, face.b);
  }
  EXPECT_NE(top, front);
  EXPECT_NE(front, right);
  EXPECT_NE(top, right);
  // A second pixel one row down and one column over on the same face: with one normal for the
  // facet the colour must match exactly, where smooth shading could vary.
  EXPECT_EQ(flat[13 * 64 + 31], top);
  EXPECT_EQ(flat[31 * 64 + 25], front);
}

// -O: seen orthographically from (0, 0, 5) with a 40-degree field, the
// view is 2 * 5 tan 20 high, so the cube's 2 x 2 front face covers a square
// of 48 / (5 tan 20) pixels, through the pre-shader as straight.
TEST_F(ModelImport, OrthographicViewThroughThePreShader) {
  writeFile(dir_.file("cube.obj"), kCube);
  const ProgramRun r = import({"-O", "-e", "0", "0", "5", "-t", "0", "0", "0", "-v", "40", "-r", "64", "48",
                               "cube.obj", "cube.pac"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ASSERT_EQ(run(LITBAKE_PATH, {"cube.pac", "baked.pac"}).exitCode, 0);
  // 5 tan 20 is about 1.82, so the side is about 26.4 pixels and the area about 696. In
  // perspective the front face, 4 from the eye, would be about 33 pixels wide and cover nearly
  // 1090, far outside the tolerance.
  const double side = 48 / (5 * std::tan(20 * M_PI / 180));
  for (const char* scene : {"cube.pac", "baked.pac"}) {
    SCOPED_TRACE(scene);
    const std::vector<Rgba> pixels = render(scene);
    ASSERT_EQ(pixels.size(), 64u * 48u);
    double covered = 0;
    // Summing alpha as a fraction lets a partly covered edge pixel count for its part.
    for (const Rgba& p : pixels) covered += p.a / 255.0;
    // The tolerance 2 * side is half a pixel along the whole outline of 4 * side, about 53 pixels
    // here.
    EXPECT_NEAR(covered, side * side, 2 * side);
  }
}

TEST_F(ModelImport, ClipsAModelThatReachesPastTheView) {
  writeFile(dir_.file("cube.obj"), kCube);
  // From inside the cube every face crosses the view volume's sides or near plane.
  const ProgramRun r = import({"-e", "0", "0", "0.5", "-t", "0", "0", "-1", "cube.obj", "cube.pac"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<Rgba> pixels = render("cube.pac");
  ASSERT_EQ(pixels.size(), 64u * 48u);
  // From inside a closed cube each line of sight ends on a face, so a transparent pixel would mean
  // that clipping lost a piece. The faces are wound outwards, so this also needs them drawn from
  // behind.
  for (int at : {0, 63, 24 * 64 + 32, 47 * 64, 47 * 64 + 63}) EXPECT_EQ(pixels[at].a, 255) << "pixel " << at;
}

TEST_F(ModelImport, ShippedModelImports) {
  const ProgramRun r = import({EXAMPLES_DIR "/models/house.obj", "house.pac"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<Rgba> pixels = render("house.pac");
  ASSERT_EQ(pixels.size(), 64u * 48u);
  EXPECT_EQ(pixels[24 * 64 + 32].a, 255);
}

TEST_F(ModelImport, TexturesBecomeTablesBesideThePacketFile) {
  // The directory must exist first; the importer reports an error for an output in a missing one,
  // as the bad input cases show.
  std::filesystem::create_directory(dir_.file("out"));
  ProgramRun r = import({"-r", "64", "48", EXAMPLES_DIR "/models/crate.obj", "out/crate.pac"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ASSERT_TRUE(std::filesystem::exists(dir_.file("out/crate_tex0.mip")));
  // The lit scene goes to the working directory while the table stays in out, so the renderer
  // needs STBLPATH to find it.
  r = run(LITBAKE_PATH, {"out/crate.pac", "lit.pac"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The crate's texture has a blue diamond on brown wood; its material is white.
  auto bluePixels = [&](const std::vector<std::pair<std::string, std::string>>& env, std::string* err) {
    // STBLPATH is in the unset list and, for the first call, in env as well, so this relies on env
    // taking effect over unset.
    RunOptions opts;
    opts.env = env;
    opts.env.push_back({"TAVELLE_SCREEN", dir_.file("screen")});
    opts.unset = {"ERROR", "STAMP", "WINDOW_REND", "PRMSPATH", "STBLPATH"};
    opts.workDir = dir_.path();
    const ProgramRun p = runProgram(POLYSCAN_PATH, {"-D", "-R", "-r", "64", "48", "lit.pac", "pic.6tv"}, opts);
    EXPECT_EQ(p.exitCode, 0) << p.err;
    *err = p.err;
    // A pixel counts when it is opaque and bluer than red. Brown has more red, and a neutral grey
    // has the two equal, so neither adds to the count.
    int blue = 0;
    Image* image = newImage(IMAGE_KIND_KEX);
    takeRef(image);
    std::vector<Rgba> row(64);
    if (image->mth->openImage(image, dir_.file("pic.6tv").c_str(), 0) == 0 && image->mth->prepReadImage(image, 0) == 0)
      for (int y = 0; y < 48; ++y)
        if (image->mth->fstrm2rgba8(image, 64, reinterpret_cast<uint8_t*>(row.data())) == 64)
          for (const Rgba& q : row) blue += q.a == 255 && q.b > q.r;
    releaseRef(image);
    return blue;
  };
  std::string err;
  EXPECT_GT(bluePixels({{"STBLPATH", dir_.file("out")}}, &err), 10);
  EXPECT_EQ(err, "");
  EXPECT_EQ(bluePixels({}, &err), 0) << "without its table the crate is drawn in its material colour";
  EXPECT_NE(err.find("newTable: table file crate_tex0.mip not found"), std::string::npos) << err;
}

// Exit codes in the table: 1 for bad arguments, 2 for a model that cannot be loaded, 3 for an
// impossible camera, 4 for nothing in view, 5 for the output.
struct BadRunCase {
  const char* why;
  std::vector<std::string> args;
  int exitCode;
  const char* messageStart;
};

TEST_F(ModelImport, BadInputGetsAMessageAndAnExitCode) {
  writeFile(dir_.file("cube.obj"), kCube);
  // The length 24 leaves out the literal's final newline, so the file ends in the middle of a
  // line. Its face names vertex 9 though no vertex is defined.
  writeFile(dir_.file("junk.obj"), std::string("\x7f\x01\x02 not a model\n f 9 9 9\n", 24));
  writeFile(dir_.file("odd.xyzzy"), "hello\n");
  // The last case pins an order: with both a missing model and a picture name the answer is 5, not
  // 2, so the output name is checked before the model is loaded.
  const BadRunCase cases[] = {
      {"no arguments", {}, 1, "modelimport: needs a model file and an output packet file\n"},
      {"unknown option", {"-q", "cube.obj", "out.pac"}, 1, "modelimport: unknown option '-q'\n"},
      {"missing number", {"cube.obj", "out.pac", "-v"}, 1, "modelimport: -v needs 1 number\n"},
      {"not a number", {"-e", "1", "x", "3", "cube.obj", "out.pac"}, 1, "modelimport: -e: 'x' is not a number\n"},
      {"three files", {"cube.obj", "a.pac", "b.pac"}, 1, "modelimport: too many file names ('b.pac')\n"},
      {"missing model", {"none.obj", "out.pac"}, 2, "modelimport: cannot load 'none.obj': no such file"},
      {"damaged model", {"junk.obj", "out.pac"}, 2, "modelimport: cannot load 'junk.obj': "},
      {"unsupported format", {"odd.xyzzy", "out.pac"}, 2, "modelimport: cannot load 'odd.xyzzy'"},
      {"eye on the target", {"-e", "0", "0", "0", "-t", "0", "0", "0", "cube.obj", "out.pac"}, 3,
       "modelimport: eye and target are the same point\n"},
      {"looking away", {"-e", "0", "0", "5", "-t", "0", "0", "10", "cube.obj", "out.pac"}, 4,
       "modelimport: none of the 12 triangles of 'cube.obj' is in view\n"},
      {"output not writable", {"cube.obj", "no/such/dir/out.pac"}, 5,
       "writeScene: cannot create 'no/such/dir/out.pac'\n"},
      {"a PNG name", {"cube.obj", "cube.png"}, 5,
       "modelimport: 'cube.png' names a PNG file, but modelimport writes a packet file (*.pac) for litbake and "
       "polyscan\n"},
      {"a native image name", {"cube.obj", "Cube.6TV"}, 5, "modelimport: 'Cube.6TV' names a native image file, but"},
      {"a picture name, the model missing", {"none.obj", "x.jpg"}, 5, "modelimport: 'x.jpg' names a JPEG file, but"},
  };
  for (const BadRunCase& c : cases) {
    SCOPED_TRACE(c.why);
    const ProgramRun r = import(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    // rfind from position 0 can match at the very start alone, so nothing may be printed before
    // the message, while text after it is free to vary.
    EXPECT_EQ(r.err.rfind(c.messageStart, 0), 0u) << r.err;
  }
  // A refused picture name must not leave a file behind, not even an empty one.
  for (const char* name : {"cube.png", "Cube.6TV", "x.jpg"}) EXPECT_NE(access(dir_.file(name).c_str(), F_OK), 0);
}

// "-" is standard output, as for litbake: the same packet file, and no file
// of that name.
TEST_F(ModelImport, DashWritesThePacketFileToStandardOutput) {
  writeFile(dir_.file("cube.obj"), kCube);
  ProgramRun r = import({"cube.obj", "cube.pac"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = import({"cube.obj", "-"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Byte for byte, so the importer may print nothing else to standard output, and the packet file
  // may not depend on the name it is written under.
  EXPECT_EQ(r.out, readFile(dir_.file("cube.pac")));
  EXPECT_NE(access(dir_.file("-").c_str(), F_OK), 0);
  writeFile(dir_.file("piped.pac"), r.out);
  expectCubeInTheMiddle("piped.pac");
}

}  // namespace
