// tavelle-render's command line, and its result against the four programs
// it replaces: modelimport, litbake, polyscan (and the picture conversion).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <zlib.h>

#include "image/kex_image.h"
#include "tests/render/render_support.h"

namespace {

// Runs tavelle-render as a program and judges it by its exit code, its messages and the picture
// files it leaves. The central test has pipeline() chain the separate programs, modelimport to
// a.pac, litbake to b.pac and polyscan to pipe.6tv, then expects one renderer command to give the
// same bytes. Files pass between the steps by name in the test's directory, so each program must
// finish before the next starts, and pipe.6tv is read again after pipeline() returns. The other
// tests cover packet files, help text, thread counts, and hand-made textures and models that must
// end in a warning or a set exit code.
class RenderCli : public RenderRun {
 protected:
  // The picture the pipeline of separate programs makes of the model, as
  // the renderer's native image file.
  std::string pipeline(const std::string& modelPath, const std::vector<std::string>& importArgs,
                       const std::string& filter) {
    // The size 96 x 72 is repeated here, in the polyscan call and in the renderer's -s option. The
    // three must change together, or the byte comparison fails.
    std::vector<std::string> args = importArgs;
    args.insert(args.end(), {"-r", "96", "72", modelPath, "a.pac"});
    ProgramRun r = run(MODELIMPORT_PATH, args);
    // EXPECT and not ASSERT, as GoogleTest's fatal assertions need a function that returns void. A
    // failed step is therefore recorded and the chain runs on; the caller's check on the size
    // stops the test.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // tavelle-render's default lights, unless the case gives its own.
    std::vector<std::string> bake{"-l", "1", "1", "-2.5", "255", "255", "255", "-l", "-1", "0.2", "-0.6", "160", "160",
                                  "160", "-l", "0.1", "1", "0.3", "96", "96", "96", "a.pac", "b.pac"};
    // Each light is seven arguments, so this drops the 21 in front and keeps the last two, a.pac
    // and b.pac. The file names must stay at the end of the list for this to hold.
    if (std::find(importArgs.begin(), importArgs.end(), "-l") != importArgs.end()) bake.erase(bake.begin(), bake.end() - 2);
    r = run(LITBAKE_PATH, bake);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The tables modelimport wrote lie beside the packet file.
    r = run(POLYSCAN_PATH, {"-D", "-R", "-f", filter, "-r", "96", "72", "b.pac", "pipe.6tv"},
            {{"STBLPATH", dir_.path()}});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return readFile(file("pipe.6tv"));
  }
  // The file with its time stamp blanked: two runs differ only there.
  static std::string withoutDate(std::string bytes) {
    // The replacement has the same length, so every other byte keeps its offset. A string too
    // short to hold the date comes back unchanged; without the test, replace() could throw on a
    // start beyond the end.
    if (bytes.size() > kex_at::date + kex_at::dateSize) bytes.replace(kex_at::date, kex_at::dateSize, kex_at::dateSize, ' ');
    return bytes;
  }
};

// One model with the same settings spelled for both command lines. The words differ: modelimport
// takes "-a 30" where the renderer takes "--crease 30", and a light's colour follows in a separate
// -c there but in the same -l here. The filter goes to both sides unchanged.
struct SameCase {
  const char* model;
  std::vector<std::string> importArgs;  // the same options in modelimport's words
  std::vector<std::string> renderArgs;
  const char* filter;
};

TEST_F(RenderCli, OneCommandEqualsThePipelineByteForByte) {
  const SameCase cases[] = {
      {"glTF2/BoxTextured-glTF/BoxTextured.gltf", {}, {}, "2"},
      {"X/kwxport_test_cubewithvcolors.x", {}, {}, "2"},
      {"X/kwxport_test_cubewithvcolors.x", {}, {}, "BOX16F"},
      {"BLEND/BlenderDefault_271.blend", {}, {"--camera", "auto"}, "4"},
      {"OBJ/spider.obj", {"-l", "-1", "1", "-1", "-c", "255", "200", "150", "-e", "0", "40", "-60"},
       {"-l", "-1", "1", "-1", "255", "200", "150", "--eye", "0", "40", "-60"}, "1"},
      {"OFF/Wuson.off", {"-2", "-a", "30"}, {"--two-sided", "--crease", "30"}, "3"},
      // Inward normals: two-sided on its own accord; the ambient share.
      {"OFF/Wuson.off", {"-2", "-A", "0.5"}, {"--ambient", "0.5"}, "7"},
  };
  for (const SameCase& c : cases) {
    SCOPED_TRACE(c.model);
    const std::string expected = pipeline(model(c.model), c.importArgs, c.filter);
    // Stops here if the pipeline gave nothing, since two unreadable pictures could otherwise
    // compare as equal.
    ASSERT_GT(expected.size(), 1024u);
    std::vector<std::string> args{"-s", "96", "72", "-f", c.filter};
    args.insert(args.end(), c.renderArgs.begin(), c.renderArgs.end());
    args.insert(args.end(), {model(c.model), "one.6tv"});
    const ProgramRun r = render(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Comparing inside EXPECT_TRUE keeps a mismatch to one short line; EXPECT_EQ would print both
    // binary files.
    EXPECT_TRUE(withoutDate(readFile(file("one.6tv"))) == withoutDate(expected)) << "native images differ";

    // The PNG holds the same pixels in straight colour.
    args[args.size() - 1] = "one.png";
    ASSERT_EQ(render(args).exitCode, 0);
    // The native picture is the pipeline's own pipe.6tv from this round of the loop, so the PNG is
    // checked against the old programs and not just against the renderer's other output.
    const Picture native = readNative(file("pipe.6tv")), png = readPng(file("one.png"));
    ASSERT_EQ(native.rgba.size(), png.rgba.size());
    size_t differing = 0;
    for (size_t i = 0; i < png.rgba.size(); i += 4) {
      const uint8_t* n = &native.rgba[i];
      const uint8_t* q = &png.rgba[i];
      for (int k = 0; k < 3; ++k) {
        // The native colours are multiplied by alpha; this divides it out, rounding to nearest.
        // With colour 64 and alpha 128 it gives (16320 + 64) / 128 = 128. Colour 130 at the same
        // alpha would give 259 and is held at 255. Alpha 0 must give 0 and is kept away from the
        // division.
        const int straight = n[3] == 0 ? 0 : std::min(255, (n[k] * 255 + n[3] / 2) / n[3]);
        // Adds one per differing channel, so a single wrong pixel can count up to four times.
        differing += q[k] != straight;
      }
      differing += q[3] != n[3];
    }
    EXPECT_EQ(differing, 0u);
  }
}

TEST_F(RenderCli, HalfCoveredEdgesAreStraightColourInThePng) {
  // The tiny golden scene has a red rectangle whose edges cover half pixels.
  ASSERT_EQ(render({"-s", "8", "4", "-f", "1", std::string(EXAMPLES_DIR) + "/tiny_half.pac", "half.png"}).exitCode, 0);
  const Picture p = readPng(file("half.png"));
  ASSERT_EQ(p.width, 8);
  bool sawHalf = false;
  for (size_t i = 0; i + 3 < p.rgba.size(); i += 4)
    if (p.rgba[i + 3] > 0 && p.rgba[i + 3] < 255) {
      sawHalf = true;
      // An edge pixel still multiplied by its alpha would hold about 128 here instead of 255.
      EXPECT_EQ(p.rgba[i], 255) << "red at full strength, its coverage in alpha";
    }
  // The loop checks only partly covered pixels, so a picture without them would pass unnoticed but
  // for this.
  EXPECT_TRUE(sawHalf);
}

TEST_F(RenderCli, BackgroundFillsEveryPixel) {
  ASSERT_EQ(render({"-s", "40", "30", "-b", "255", "255", "255", model("PLY/cube.ply"), "bg.png"}).exitCode, 0);
  const Picture p = readPng(file("bg.png"));
  ASSERT_EQ(p.width, 40);
  // Starts at 3 to step through the alpha bytes: with a background given, even the model's partly
  // covered edge pixels must come out opaque.
  for (size_t i = 3; i < p.rgba.size(); i += 4) ASSERT_EQ(p.rgba[i], 255) << "pixel " << i / 4;
  EXPECT_EQ(p.at(0, 0)[0], 255);
}

TEST_F(RenderCli, PacketFileRendersAsPolyscanRendersIt) {
  const std::string scene = std::string(EXAMPLES_DIR) + "/showcase.pac";
  // The default filter is BOX4F.
  ASSERT_EQ(run(POLYSCAN_PATH, {"-D", "-R", "-f", "7", "-r", "64", "48", scene, "ps.6tv"}).exitCode, 0);
  // No -f is given here, while polyscan was told 7, so equal bytes also pin the renderer's default
  // filter.
  ASSERT_EQ(render({"-s", "64", "48", scene, "tr.6tv"}).exitCode, 0);
  EXPECT_TRUE(withoutDate(readFile(file("tr.6tv"))) == withoutDate(readFile(file("ps.6tv"))));
  // An eye position has no effect on a packet file. That is a notice on standard error, not a
  // failure.
  const ProgramRun r = render({"-s", "64", "48", "--eye", "1", "2", "3", scene, "tr.6tv"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.err.find("is a packet file, rendered as it stands"), std::string::npos) << r.err;
}

TEST_F(RenderCli, HelpVersionAndQuietOffATerminal) {
  ProgramRun r = render({"--help"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("Usage: tavelle-render [options] model out.png"), std::string::npos);
  EXPECT_NE(r.out.find("threads to render on (default: every core)"), std::string::npos);
  // The match includes line breaks and column spacing, so rewrapping the help text for this option
  // fails the test.
  EXPECT_NE(r.out.find("  -f, --filter TYPE       anti-aliasing filter: NULL, NHNV (0), AHNV (1), AHSV (2),\n"
                       "                          3, 4, BOX4 (5), BOX16 (6), BOX4F (7) or BOX16F (8)\n"
                       "                          (default BOX4F"),
            std::string::npos)
      << r.out;
  r = render({"--version"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "tavelle-render 3.27\n");
  // Standard error is a file here: no progress bar, and --threads is accepted.
  r = render({"-s", "32", "24", "-j", "4", model("PLY/cube.ply"), "q.png"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
}

TEST_F(RenderCli, EveryThreadCountGivesOnePicture) {
  ASSERT_EQ(render({"-s", "96", "80", "-j", "1", model("PLY/cube.ply"), "one.png"}).exitCode, 0);
  // The single-threaded file is the reference. Whole PNG files are compared, so neither the pixels
  // nor their encoding may depend on how the work is divided.
  const std::string one = readFile(dir_.file("one.png"));
  for (const char* n : {"3", "16"}) {
    ASSERT_EQ(render({"-s", "96", "80", "-j", n, model("PLY/cube.ply"), "many.png"}).exitCode, 0);
    EXPECT_TRUE(readFile(dir_.file("many.png")) == one) << n << " threads";
  }
  ASSERT_EQ(render({"-s", "96", "80", model("PLY/cube.ply"), "all.png"}).exitCode, 0);
  EXPECT_TRUE(readFile(dir_.file("all.png")) == one) << "every core";
}

std::string bigEndian(uint32_t v) {
  std::string out;
  // The most significant byte goes first: 100000 is 0x000186A0 and becomes 00 01 86 A0. The
  // counter must be signed, as the loop ends when it reaches -8.
  for (int shift = 24; shift >= 0; shift -= 8) out += char((v >> shift) & 0xff);
  return out;
}
// The argument is the four-letter chunk type followed directly by its data, so it must hold at
// least four bytes. The checksum covers both, but the length field counts the data alone, hence
// the 4 taken off: "IEND" on its own gets length 0.
std::string pngChunk(const std::string& typeAndData) {
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(typeAndData.data()), uInt(typeAndData.size()));
  return bigEndian(uint32_t(typeAndData.size() - 4)) + typeAndData + bigEndian(uint32_t(crc));
}
// A PNG file of width x height texels whose pixel data is missing.
std::string pngWithoutPixels(uint32_t width, uint32_t height) {
  // The explicit length 5 is needed because these bytes include zeros; built from the bare
  // literal, the string would end at the first one and the header would be too short.
  return "\x89PNG\r\n\x1a\n" +
         pngChunk("IHDR" + bigEndian(width) + bigEndian(height) + std::string("\x08\x06\x00\x00\x00", 5)) +
         pngChunk("IDAT") + pngChunk("IEND");
}

TEST_F(RenderCli, DamagedTexturesAreLeftOutWithAWarning) {
  // Despite its name this is a single textured square, four corners and one face, which is enough
  // to show whether the material is still drawn.
  const std::string cube =
      "mtllib t.mtl\nusemtl t\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
      "f 1/1 2/2 3/3 4/4\n";
  struct Case {
    const char* why;
    std::string bytes;
    const char* message;
  };
  // The absurd size stands only in the header of a tiny file; at four bytes a texel it would ask
  // for 40 GB. The JPEG bytes carry an explicit length because of the zero among them.
  const Case cases[] = {
      {"not a picture", "just some text\n", "is no image format known here"},
      {"no pixels", pngWithoutPixels(16, 16), "t.png': "},
      {"absurd size", pngWithoutPixels(100000, 100000), "t.png' is 100000 x 100000 texels"},
      {"JPEG cut short", std::string("\xff\xd8\xff\xe0\x00\x10JFIF", 10), "t.png': "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    writeFile(file("t.obj"), cube);
    writeFile(file("t.mtl"), "newmtl t\nKd 1 1 1\nmap_Kd t.png\n");
    writeFile(file("t.png"), c.bytes);
    const ProgramRun r = render({"-s", "32", "24", "--camera", "auto", file("t.obj"), "t_out.png"});
    // A texture that cannot be read costs a warning only: the run succeeds and the picture is
    // still written.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("WARNING texture 't.png' left out"), std::string::npos) << r.err;
    EXPECT_GT(coverageOf(readPng(file("t_out.png"))).share, 0.1) << "drawn in its material colour";
  }
}

// One failing command line, the exit code it must give and a piece of the message. The table uses
// 1 for bad options, 2 for a model that cannot be loaded or has no triangles, 3 for an eye on its
// target, 4 for nothing in view and 5 for an output that cannot be written.
struct BadCase {
  const char* why;
  std::vector<std::string> args;
  int code;
  const char* message;
};

TEST_F(RenderCli, BadInputGetsItsMessageAndCode) {
  const std::string cube = model("PLY/cube.ply");
  const BadCase cases[] = {
      {"no arguments", {}, 1, "needs a model file and an output picture"},
      {"unknown option", {"--sparkle", cube, "x.png"}, 1, "unknown option '--sparkle'"},
      {"size missing a value", {cube, "x.png", "-s", "10"}, 1, "-s needs 2 numbers"},
      {"size out of range", {"-s", "0", "10", cube, "x.png"}, 1, "the size is 1 to 32767"},
      {"unknown filter",
       {"-f", "ahsv", cube, "x.png"},
       1,
       "unknown filter 'ahsv' (NULL, NHNV, AHNV, AHSV, BOX4, BOX16, BOX4F, BOX16F, 0 to 8)\n"},
      {"bad light colour", {"-l", "1", "1", "1", "300", "0", "0", cube, "x.png"}, 1, "colour values run from 0 to 255"},
      {"zero light", {"-l", "0", "0", "0", cube, "x.png"}, 1, "the light direction is zero"},
      {"unknown picture kind", {cube, "x.gif"}, 1, "name the picture .png, .jpg, .ppm or .6tv"},
      {"background on a native image", {"-b", "1", "2", "3", cube, "x.6tv"}, 1, "--background applies to PNG"},
      {"missing model", {"none.obj", "x.png"}, 2, "tavelle-render: cannot load 'none.obj': no such file"},
      {"a directory", {"adir", "x.png"}, 2, "tavelle-render: cannot load 'adir': it is a directory"},
      {"an empty file", {"empty.obj", "x.png"}, 2, "tavelle-render: cannot load 'empty.obj': the file is empty"},
      {"points and lines only", {"dots.obj", "x.png"}, 2,
       "tavelle-render: 'dots.obj' holds only points (3) and lines (1), which are not drawn: no triangles"},
      {"eye on the target", {"--eye", "0", "0", "0", "--target", "0", "0", "0", cube, "x.png"}, 3,
       "eye and target are the same point"},
      {"model behind the eye", {"--eye", "0", "0", "50", "--target", "0", "0", "100", cube, "x.png"}, 4,
       "is in view"},
      {"output not writable", {cube, "no/such/dir/x.png"}, 5, "cannot write 'no/such/dir/x.png'"},
  };
  // The table names these inputs by relative path, so they must exist before the loop runs.
  std::filesystem::create_directory(file("adir"));
  writeFile(file("empty.obj"), "");
  // The counts in the expected message come from here: "p 1 2 3" makes three points and "l 1 2"
  // one line.
  writeFile(file("dots.obj"), "v 0 0 0\nv 1 0 0\nv 0 1 0\np 1 2 3\nl 1 2\n");
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.why);
    const ProgramRun r = render(c.args);
    EXPECT_EQ(r.exitCode, c.code) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // Every line names the program, never a function of it.
    for (const char* inner : {"loadModel", "setupView", "loadTexture"})
      EXPECT_EQ(r.err.find(inner), std::string::npos) << r.err;
  }
  // Checked once after the loop, as the cases share one directory: a run that fails must not leave
  // an x.png behind.
  EXPECT_FALSE(std::filesystem::exists(file("x.png")));
}

}  // namespace
