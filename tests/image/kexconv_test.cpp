// kexconv run as a program: native images to PNG and back, raw PIX files,
// the header dump and its change in place, and what bad input gets.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "image/kex_image.h"
#include "tests/image/image_test_support.h"
#include "tests/support/run_program.h"

namespace {

class Kexconv : public testing::Test {
 protected:
  ProgramRun run(const std::vector<std::string>& args, const std::string& answers = "") {
    RunOptions opts;
    if (!answers.empty()) {
      writeFile(file("answers.txt"), answers);
      opts.stdinFile = file("answers.txt");
    }
    opts.unset = {"ERROR", "STAMP"};
    opts.workDir = dir_.path();
    return runProgram(KEXCONV_PATH, args, opts);
  }
  std::string file(const char* name) const { return dir_.file(name); }
  TempDir dir_;
};

// A 5 x 3 picture with colours, see-through and clear pixels.
const std::vector<Bytes> kRows = {
    row({kRed, kRed, kBlue, rgba(0, 255, 0, 128), rgba(0, 0, 0, 0)}),
    row({rgba(10, 20, 30, 40), kBlue, kBlue, kBlue, kBlue}),
    row({kRed, kBlue, kRed, kBlue, rgba(255, 255, 255, 255)}),
};

Bytes allPixels() {
  Bytes all;
  for (const Bytes& r : kRows) append(all, r);
  return all;
}

void writeNative(const std::string& path, int32_t format) {
  Ref<Image> image = createdImage(path, format, 5, 3);
  ASSERT_TRUE(image);
  titleImage(image.get(), "polyscan", "V3.27", "a test picture");
  image->xoff = 12;
  image->yoff = -3;
  ASSERT_EQ(image->mth->prepWriteImage(image.get(), 0), 0);
  for (const Bytes& r : kRows) ASSERT_EQ(image->mth->rgba82fstrm(image.get(), 5, r.data()), 0);
}

Bytes readPng(const std::string& path, int32_t* width, int32_t* height) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&png, path.c_str()) == 0) return {};
  png.format = PNG_FORMAT_RGBA;
  Bytes pixels(PNG_IMAGE_SIZE(png));
  if (png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr) == 0) return {};
  *width = static_cast<int32_t>(png.width);
  *height = static_cast<int32_t>(png.height);
  return pixels;
}

bool writePng(const std::string& path, uint32_t format, int32_t width, int32_t height, const Bytes& pixels) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(width);
  png.height = static_cast<png_uint_32>(height);
  png.format = format;
  return png_image_write_to_file(&png, path.c_str(), 0, pixels.data(), 0, nullptr) != 0;
}

Bytes readNative(const std::string& path, Image** keep = nullptr) {
  Ref<Image> image = openedImage(path);
  if (!image || image->mth->prepReadImage(image.get(), 0) != 0) return {};
  Bytes all(size_t(image->xres) * image->yres * 4);
  for (int32_t y = 0; y < image->yres; ++y)
    if (image->mth->fstrm2rgba8(image.get(), image->xres, all.data() + size_t(y) * image->xres * 4) < 0)
      return {};
  if (keep != nullptr) {
    takeRef(image.get());
    *keep = image.get();
  }
  return all;
}

TEST_F(Kexconv, UsageAndOptionErrorsExitNinety) {
  struct Case {
    std::vector<std::string> args;
    std::string firstMessage;
  };
  const Case cases[] = {
      {{}, ""},
      {{"in.6tv"}, ""},
      {{"a", "b", "c"}, "kexconv: 'c' one file name too many\n"},
      {{"-Z", "a", "b"}, "kexconv: '-Z' unknown option\n"},
      {{"a", "b", "-l"}, "kexconv: '-l' more values expected\n"},
      {{"-l", "15", "a", "b"}, "kexconv: level '15' is not a number from -1 to 14\n"},
      {{"-f", "gif", "a", "b"}, "kexconv: unknown stored form 'gif'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "no arguments" : c.args.back());
    ProgramRun r = run(c.args);
    EXPECT_EQ(r.exitCode, 90);
    EXPECT_EQ(r.err.rfind(c.firstMessage + "Usage:   kexconv [options] inFile [outFile]\n", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("exit codes: 0 done"), std::string::npos);
  }
}

TEST_F(Kexconv, NativeToPngKeepsPixelsAlphaAndHeader) {
  writeNative(file("in.6tv"), IMG_RGBA8RUN);
  ProgramRun r = run({"in.6tv", "out.png"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  int32_t w = 0, h = 0;
  Bytes pixels = readPng(file("out.png"), &w, &h);
  EXPECT_EQ(w, 5);
  EXPECT_EQ(h, 3);
  EXPECT_EQ(pixels, allPixels());
  std::string png = readFile(file("out.png"));
  EXPECT_NE(png.find(std::string("Title\0a test picture", 20)), std::string::npos);

  // Back to a native image: pixels, title and offset come home.
  r = run({"out.png", "back.6tv"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  Image* back = nullptr;
  EXPECT_EQ(readNative(file("back.6tv"), &back), allPixels());
  ASSERT_NE(back, nullptr);
  EXPECT_STREQ(back->title, "a test picture");
  EXPECT_EQ(back->xoff, 12);
  EXPECT_EQ(back->yoff, -3);
  EXPECT_EQ(back->format, IMG_RGBA8RUN);
  releaseRef(back);
}

TEST_F(Kexconv, EveryReadableFormatConverts) {
  for (int32_t format : {IMG_RGBA8PIX, IMG_1DRGBA8, IMG_MIPMAP}) {
    SCOPED_TRACE(putAscFormat(format));
    writeNative(file("in.6tv"), format);
    ProgramRun r = run({"in.6tv", "out.png"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    int32_t w = 0, h = 0;
    EXPECT_EQ(readPng(file("out.png"), &w, &h), allPixels());
  }
}

TEST_F(Kexconv, PngOfAnyKindBecomesRgba) {
  Bytes gray = {0, 100, 200, 255};
  ASSERT_TRUE(writePng(file("gray.png"), PNG_FORMAT_GRAY, 2, 2, gray));
  ProgramRun r = run({"-f", "pix", "gray.png", "gray.6tv"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  Image* image = nullptr;
  EXPECT_EQ(readNative(file("gray.6tv"), &image),
            row({rgba(0, 0, 0, 255), rgba(100, 100, 100, 255), rgba(200, 200, 200, 255),
                 rgba(255, 255, 255, 255)}));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->format, IMG_RGBA8PIX);
  EXPECT_STREQ(image->title, "Tavelle V3.27 -- kexconv output");
  releaseRef(image);
}

TEST_F(Kexconv, InfoPrintsTheHeader) {
  writeNative(file("in.6tv"), IMG_RGBA8RUN);
  ProgramRun r = run({"-i", "in.6tv"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("\n\nImage 'in.6tv' is not swapped\nlevel      :     0\n"
                       "resolution :     5     3\noffset     :    12    -3\n"
                       "format     : 'IMG_RGBA8RUN'\ntitle      : 'a test picture'\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("    format            11  'KEXIMG_6LHRUN'\n"), std::string::npos) << r.out;
  EXPECT_FALSE(access(file("out.png").c_str(), F_OK) == 0);

  ASSERT_TRUE(writePng(file("p.png"), PNG_FORMAT_RGBA, 5, 3, allPixels()));
  r = run({"-i", "p.png", "p.6tv"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Image 'p.6tv' is not swapped"), std::string::npos) << r.out;
}

TEST_F(Kexconv, BadInputGetsAMessageAndACode) {
  writeNative(file("good.6tv"), IMG_RGBA8PIX);
  Bytes cut = readBytes(file("good.6tv"));
  cut.resize(1024 + 4 * 7);
  writeBytes(file("cut.6tv"), cut);
  ASSERT_TRUE(writePng(file("good.png"), PNG_FORMAT_RGBA, 5, 3, allPixels()));
  std::string goodPng = readFile(file("good.png"));
  writeFile(file("cut.png"), goodPng.substr(0, goodPng.size() - 30));
  writeFile(file("text.txt"), "not an image at all\n");

  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string message;
    const char* why;
  };
  const Case cases[] = {
      {{"none.6tv", "o.png"}, 10, "KEXopenImage: Error opening 'none.6tv'\n", "missing input"},
      {{"text.txt", "o.png"}, 10, "KEXgetHeader: Error reading header\n", "not an image"},
      {{"good.6tv", "o.png", "-l", "2"}, 10, "KEXprepReadImage: Illegal level selection (2)\n",
       "no such level"},
      {{"cut.6tv", "o.png"}, 12,
       "KEXfstrm2rgba8: Error in file read\nkexconv: 'cut.6tv' cannot be read at row 1\n", "cut rows"},
      {{"cut.png", "o.6tv"}, 12, "kexconv: PNG error in 'cut.png': ", "cut PNG"},
      {{"good.6tv", "no/dir/o.png"}, 11, "kexconv: Cannot create 'no/dir/o.png'\n", "output dir"},
      {{"good.png", "no/dir/o.6tv"}, 11, "creatKEXImage: Error opening 'no/dir/o.6tv'\n", "native output"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ProgramRun r = run(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
    EXPECT_FALSE(access(file("o.png").c_str(), F_OK) == 0) << "no partial output is left";
    EXPECT_FALSE(access(file("o.6tv").c_str(), F_OK) == 0) << "no partial output is left";
  }
}

TEST_F(Kexconv, PixFilesConvertBothWays) {
  ASSERT_TRUE(writePng(file("p.png"), PNG_FORMAT_RGBA, 5, 3, allPixels()));
  ProgramRun r = run({"p.png", "p.pix"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(readBytes(file("p.pix")), allPixels()) << "rows top first, r g b a, nothing else";

  r = run({"-s", "5x3", "p.pix", "back.png"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  int32_t w = 0, h = 0;
  EXPECT_EQ(readPng(file("back.png"), &w, &h), allPixels());
  EXPECT_EQ(w, 5);
  EXPECT_EQ(h, 3);

  // Native to PIX and back to native, with no PNG between.
  writeNative(file("in.6tv"), IMG_RGBA8RUN);
  r = run({"in.6tv", "n.pix"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(readBytes(file("n.pix")), allPixels());
  r = run({"-s", "5x3", "n.pix", "n.6tv"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  Image* back = nullptr;
  EXPECT_EQ(readNative(file("n.6tv"), &back), allPixels());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->format, IMG_RGBA8RUN);
  releaseRef(back);

  // A different width reads the same bytes as other rows.
  r = run({"-s", "3x5", "n.pix", "tall.png"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(readPng(file("tall.png"), &w, &h), allPixels());
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 5);
}

TEST_F(Kexconv, BadPixInputGetsAMessageAndACode) {
  writeBytes(file("p.pix"), allPixels());
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string message;
    const char* why;
  };
  const Case cases[] = {
      {{"p.pix", "o.png"}, 90, "kexconv: 'p.pix' is a PIX file; give its size with -s WIDTHxHEIGHT\n",
       "no size"},
      {{"-s", "5by3", "p.pix", "o.png"}, 90, "kexconv: size '5by3' is not WIDTHxHEIGHT, each from 1 to 32767\n",
       "size not a size"},
      {{"-s", "0x3", "p.pix", "o.png"}, 90, "kexconv: size '0x3' is not WIDTHxHEIGHT", "zero width"},
      {{"-s", "5x4", "p.pix", "o.png"}, 12,
       "PIXfstrm2rgba8: Error in file read\nkexconv: 'p.pix' cannot be read at row 3\n", "file too short"},
      {{"-s", "5x3", "none.pix", "o.png"}, 10, "PIXopenImage: Error opening 'none.pix'\n", "missing file"},
      {{"-s", "5x3", "p.pix", "no/dir/o.pix"}, 11, "creatPIXImage: Error opening 'no/dir/o.pix'\n",
       "output dir"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ProgramRun r = run(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
    EXPECT_FALSE(access(file("o.png").c_str(), F_OK) == 0) << "no partial output is left";
  }
}

TEST_F(Kexconv, EditChangesTheHeaderInPlace) {
  writeNative(file("in.6tv"), IMG_RGBA8RUN);
  Bytes before = readBytes(file("in.6tv"));

  ProgramRun r = run({"-e", "in.6tv"}, std::string(10, '\n'));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.rfind("Enter label (end with CR)\n[ a test picture ]\nEnter image X size [          5 ]  ", 0),
            0u)
      << r.out;
  EXPECT_NE(r.out.find("Enter cmapname     [  ]  "), std::string::npos) << r.out;
  EXPECT_EQ(readBytes(file("in.6tv")), before) << "empty answers keep every byte";

  r = run({"-e", "-i", "in.6tv"}, "new label\n\n\n40\n-2\n\n\n\nmy.map\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("    label     'new label'\n"), std::string::npos) << r.out;
  Bytes after = readBytes(file("in.6tv"));
  ASSERT_EQ(after.size(), before.size());
  EXPECT_TRUE(std::equal(before.begin() + 1024, before.end(), after.begin() + 1024)) << "pixels stay";
  Image* image = nullptr;
  EXPECT_EQ(readNative(file("in.6tv"), &image), allPixels());
  ASSERT_NE(image, nullptr);
  EXPECT_STREQ(image->title, "new label");
  EXPECT_EQ(image->xoff, 40);
  EXPECT_EQ(image->yoff, -2);
  char name[64];
  getKexText(asKEX(image)->header, kex_at::cmapname, sizeof name, name);
  EXPECT_STREQ(name, "my.map");
  releaseRef(image);
}

TEST_F(Kexconv, EditRefusesWhatItCannotChange) {
  writeNative(file("in.6tv"), IMG_RGBA8RUN);
  ASSERT_TRUE(writePng(file("p.png"), PNG_FORMAT_RGBA, 5, 3, allPixels()));
  writeBytes(file("p.pix"), allPixels());
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string message;
    const char* why;
  };
  const Case cases[] = {
      {{"-e", "in.6tv", "o.6tv"}, 90, "kexconv: -e changes 'in.6tv' in place; 'o.6tv' is one file name too many\n",
       "an output name"},
      {{"-e", "p.png"}, 90, "kexconv: 'p.png' is a PNG file; -e changes the header of a native image\n", "PNG"},
      {{"-e", "p.pix"}, 90, "kexconv: 'p.pix' is a PIX file; -e changes the header of a native image\n", "PIX"},
      {{"-e", "none.6tv"}, 10, "KEXopenImage: Error opening 'none.6tv'\n", "missing file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ProgramRun r = run(c.args, "changed\n");
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
  }
  EXPECT_EQ(readBytes(file("p.pix")), allPixels());

  // A width the 16-bit field cannot hold: nothing of the change is written.
  const Bytes before = readBytes(file("in.6tv"));
  ProgramRun r = run({"-e", "in.6tv"}, "new label\n100000\n\n7\n\n\n\n\n\n");
  EXPECT_EQ(r.exitCode, 90);
  EXPECT_EQ(r.err,
            "KEXchagImage: X size '100000' does not fit its field (-32768 to 32767)\n"
            "kexconv: 'in.6tv' left unchanged\n");
  EXPECT_EQ(readBytes(file("in.6tv")), before);
}

}  // namespace
