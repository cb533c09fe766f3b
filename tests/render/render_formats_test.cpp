// tavelle-render's picture formats: PNG, JPEG, PPM and the native image,
// to a file or to standard output, the size in either form, and the mask.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

// jpeglib.h needs FILE declared before it.
#include <jpeglib.h>

#include "tests/render/render_support.h"

namespace {

namespace fs = std::filesystem;

std::string crate() { return std::string(EXAMPLES_DIR) + "/models/crate.obj"; }

// A binary PPM (P6, 255) as RGB rows; empty when it is not one.
std::vector<uint8_t> readPpm(const std::string& bytes, int* width, int* height) {
  int w = 0, h = 0, max = 0, used = 0;
  if (std::sscanf(bytes.c_str(), "P6 %d %d %d%n", &w, &h, &max, &used) != 3 || max != 255) return {};
  ++used;  // the one white-space character after the maximum
  if (bytes.size() != size_t(used) + size_t(w) * h * 3) return {};
  *width = w, *height = h;
  return std::vector<uint8_t>(bytes.begin() + used, bytes.end());
}

std::vector<uint8_t> readJpeg(const std::string& bytes, int* width, int* height) {
  jpeg_decompress_struct info{};
  jpeg_error_mgr err{};
  info.err = jpeg_std_error(&err);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  *width = int(info.output_width), *height = int(info.output_height);
  std::vector<uint8_t> rgb(size_t(*width) * *height * 3);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = &rgb[size_t(info.output_scanline) * *width * 3];
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return rgb;
}

// The RGB of an opaque picture.
std::vector<uint8_t> rgbOf(const Picture& p) {
  std::vector<uint8_t> rgb;
  for (size_t i = 0; i + 3 < p.rgba.size(); i += 4) rgb.insert(rgb.end(), {p.rgba[i], p.rgba[i + 1], p.rgba[i + 2]});
  return rgb;
}

class RenderFormats : public RenderRun {
 protected:
  std::vector<std::string> args(std::vector<std::string> more) {
    std::vector<std::string> a{"--no-progress", "-s", "96", "72"};
    a.insert(a.end(), more.begin(), more.end());
    return a;
  }
  // Nothing but the named files in the scratch directory: no temporary file stays.
  void expectOnly(std::vector<std::string> names) {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(dir_.path()))
      if (e.path().filename() != "screen") found.push_back(e.path().filename().string());
    std::sort(found.begin(), found.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(found, names);
  }
};

// A PPM holds the picture over black, as a PNG over an opaque black
// background does; a JPEG comes close to it, closer at a higher quality.
TEST_F(RenderFormats, PpmAndJpegHoldThePictureOverTheBackground) {
  for (const std::vector<std::string> background : {std::vector<std::string>{"0", "0", "0"}, {"40", "90", "200"}}) {
    SCOPED_TRACE(background[1]);
    std::vector<std::string> b{"-b"};
    b.insert(b.end(), background.begin(), background.end());
    auto withB = [&](std::vector<std::string> a) {
      if (background[1] != "0") a.insert(a.begin(), b.begin(), b.end());
      return args(a);
    };
    ASSERT_EQ(render(args({"-b", background[0], background[1], background[2], crate(), "ref.png"})).exitCode, 0);
    const std::vector<uint8_t> expected = rgbOf(readPng(file("ref.png")));
    ProgramRun r = render(withB({crate(), "c.ppm"}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    int w = 0, h = 0;
    EXPECT_EQ(readPpm(readFile(file("c.ppm")), &w, &h), expected);
    EXPECT_EQ(w, 96);
    EXPECT_EQ(h, 72);
    // .pnm is the same file.
    ASSERT_EQ(render(withB({crate(), "c.pnm"})).exitCode, 0);
    EXPECT_EQ(readFile(file("c.pnm")), readFile(file("c.ppm")));

    double error[2] = {};
    size_t bytes[2] = {};
    const char* quality[2] = {"30", "95"};
    for (int q = 0; q < 2; ++q) {
      r = render(withB({"-q", quality[q], crate(), "c.jpg"}));
      ASSERT_EQ(r.exitCode, 0) << r.err;
      const std::string jpeg = readFile(file("c.jpg"));
      bytes[q] = jpeg.size();
      const std::vector<uint8_t> got = readJpeg(jpeg, &w, &h);
      ASSERT_EQ(got.size(), expected.size());
      for (size_t i = 0; i < got.size(); ++i) error[q] += std::abs(int(got[i]) - int(expected[i]));
      error[q] /= double(got.size());
    }
    EXPECT_LT(error[1], 3.0) << "quality 95";
    EXPECT_LT(error[1], error[0]);
    EXPECT_LT(bytes[0], bytes[1]);
  }
  // .jpeg names a JPEG as well.
  ASSERT_EQ(render(args({crate(), "c.jpeg"})).exitCode, 0);
  EXPECT_EQ(readFile(file("c.jpeg")).substr(0, 3), "\xff\xd8\xff");
  expectOnly({"ref.png", "c.ppm", "c.pnm", "c.jpg", "c.jpeg"});
}

// Standard output gets the same bytes as a file of the format --format
// names; --format also overrides a name's extension.
TEST_F(RenderFormats, StandardOutputGetsTheFileTheFormatNames) {
  struct Case {
    const char* format;
    const char* name;
  };
  const Case cases[] = {{"png", "f.png"}, {"jpeg", "f.jpg"}, {"ppm", "f.ppm"}, {"6tv", "f.6tv"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    ASSERT_EQ(render(args({crate(), c.name})).exitCode, 0);
    const ProgramRun r = render(args({"--format", c.format, crate(), "-"}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    if (std::string(c.format) == "6tv") {
      // Native images carry their time of making: compare the pixels.
      writeFile(file("out.6tv"), r.out);
      const Picture a = readNative(file("out.6tv")), b = readNative(file(c.name));
      ASSERT_FALSE(a.empty());
      EXPECT_EQ(a.rgba, b.rgba);
      fs::remove(file("out.6tv"));
    } else {
      EXPECT_TRUE(r.out == readFile(file(c.name))) << "standard output differs from the file";
    }
    fs::remove(file(c.name));
  }
  ASSERT_EQ(render(args({"--format", "ppm", crate(), "odd.png"})).exitCode, 0);
  EXPECT_EQ(readFile(file("odd.png")).substr(0, 2), "P6");
  fs::remove(file("odd.png"));
  expectOnly({});
}

TEST_F(RenderFormats, SizeInOneWordAndMistakes) {
  ASSERT_EQ(render(args({crate(), "a.png"})).exitCode, 0);
  ASSERT_EQ(render({"--no-progress", "-s", "96x72", crate(), "b.png"}).exitCode, 0);
  EXPECT_TRUE(readFile(file("a.png")) == readFile(file("b.png")));
  ASSERT_EQ(render({"--no-progress", "--size", "96X72", crate(), "c.png"}).exitCode, 0);
  EXPECT_TRUE(readFile(file("a.png")) == readFile(file("c.png")));
  struct Bad {
    std::vector<std::string> args;
    const char* message;
  };
  const Bad bad[] = {
      {{"-s", "96x", crate(), "x.png"}, "is not a size"},
      {{"-s", "96x72x3", crate(), "x.png"}, "is not a size"},
      {{"-s", "0x72", crate(), "x.png"}, "1 to 32767 whole pixels"},
      {{crate(), "-"}, "say its format with --format"},
      {{"--format", "gif", crate(), "x.gif"}, "--format takes png, jpeg, ppm or 6tv"},
      {{crate(), "x.gif"}, "name the picture .png, .jpg, .ppm or .6tv"},
      {{"-q", "0", crate(), "x.jpg"}, "-q takes a whole number from 1 to 100"},
      {{"--format", "png", "--frames", "3", crate(), "-"}, "not standard output"},
      {{"-b", "1", "2", "3", crate(), "x.6tv"}, "a native image keeps the renderer's alpha"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.message);
    const ProgramRun r = render(b.args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(b.message), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("usage: tavelle-render"), std::string::npos);
  }
  expectOnly({"a.png", "b.png", "c.png"});
}

// The mask is the coverage of every pixel, the PNG's alpha; the picture
// beside it stays as it is without one, and a turntable numbers both.
TEST_F(RenderFormats, MaskIsTheCoverage) {
  ASSERT_EQ(render(args({crate(), "plain.png"})).exitCode, 0);
  ProgramRun r = render(args({"-b", "255", "255", "255", "--mask", "mask.png", crate(), "white.png"}));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Picture plain = readPng(file("plain.png")), mask = readPng(file("mask.png"));
  ASSERT_EQ(mask.width, 96);
  ASSERT_EQ(mask.rgba.size(), plain.rgba.size());
  int partial = 0, full = 0;
  for (size_t i = 0; i < mask.rgba.size(); i += 4) {
    ASSERT_EQ(mask.rgba[i], plain.rgba[i + 3]) << "pixel " << i / 4;
    partial += mask.rgba[i] > 0 && mask.rgba[i] < 255;
    full += mask.rgba[i] == 255;
  }
  EXPECT_GT(partial, 20) << "anti-aliased edges";
  EXPECT_GT(full, 500);
  r = render(args({"--mask", "m.png", "--frames", "2", crate(), "t.png"}));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(readFile(file("m_0000.png")) == readFile(file("mask.png")));
  EXPECT_TRUE(fs::exists(file("m_0001.png")));
  expectOnly({"plain.png", "mask.png", "white.png", "m_0000.png", "m_0001.png", "t_0000.png", "t_0001.png"});
}

}  // namespace
