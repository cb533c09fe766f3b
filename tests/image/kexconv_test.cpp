// kexconv run as a program: native images to PNG and back, raw PIX files,
// the header dump and its change in place, and what bad input gets.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "image/kex_image.h"
#include "tests/image/image_test_support.h"
#include "tests/support/run_program.h"

namespace {

// googletest builds a new fixture for each test, so dir_ starts out without the files of other
// tests. Both runners make it the child's working directory: arguments and expected messages can
// use bare names such as 'in.6tv', while helpers that work inside the test process need the full
// path from file().
class Kexconv : public testing::Test {
 protected:
  // Non-empty answers are written to answers.txt, which becomes the program's standard input and
  // stays in dir_ afterwards. An empty string sets no stdinFile at all, so a test that wants to
  // answer prompts with empty lines has to pass the newlines themselves.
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
  // For pipes and redirections, which run cannot express because it passes its arguments as a list
  // and not as shell text. As sh defines it, the exit code of a pipeline is that of its last
  // command.
  ProgramRun shell(const std::string& command) {
    RunOptions opts;
    opts.unset = {"ERROR", "STAMP"};
    opts.workDir = dir_.path();
    return runProgram("/bin/sh", {"-c", command}, opts);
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

// The picture as one buffer, top row first with no padding: 5 x 3 pixels of 4 bytes, 60 bytes. It
// doubles as the content of a PIX file and as the expected result of the conversions that leave
// colour alone.
Bytes allPixels() {
  Bytes all;
  for (const Bytes& r : kRows) append(all, r);
  return all;
}

// Writes kRows as a 5 x 3 native image, with the title and offsets set before prepWriteImage and
// the rows sent top first. The ASSERTs end only this helper, not the calling test, which goes on
// with whatever is on disk. The Ref drops its reference on return, before the caller hands the
// file to kexconv.
void writeNative(const std::string& path, int32_t format) {
  Ref<Image> image = createdImage(path, format, 5, 3);
  ASSERT_TRUE(image);
  titleImage(image.get(), "polyscan", "V3.27", "a test picture");
  image->xoff = 12;
  image->yoff = -3;
  ASSERT_EQ(image->mth->prepWriteImage(image.get(), 0), 0);
  for (const Bytes& r : kRows) ASSERT_EQ(image->mth->rgba82fstrm(image.get(), 5, r.data()), 0);
}

// Reads a PNG through libpng's simplified interface as 8-bit RGBA with colour not multiplied by
// alpha. On failure it returns no bytes and leaves width and height as the caller set them, so a
// comparison with real pixels fails without a separate check.
Bytes readPng(const std::string& path, int32_t* width, int32_t* height) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&png, path.c_str()) == 0) return {};
  // The format has to be set between the two read calls: PNG_IMAGE_SIZE counts bytes from it (5 x
  // 3 in RGBA gives 60), and finish_read converts to it whatever the file stores. The row stride
  // of 0 below means rows without padding.
  png.format = PNG_FORMAT_RGBA;
  Bytes pixels(PNG_IMAGE_SIZE(png));
  if (png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr) == 0) return {};
  *width = static_cast<int32_t>(png.width);
  *height = static_cast<int32_t>(png.height);
  return pixels;
}

// The format describes the caller's buffer, so pixels must hold width x height pixels of that
// layout: one byte each for PNG_FORMAT_GRAY, four for PNG_FORMAT_RGBA. Rows are packed, top first.
// Returns false if libpng cannot write the file.
bool writePng(const std::string& path, uint32_t format, int32_t width, int32_t height, const Bytes& pixels) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(width);
  png.height = static_cast<png_uint_32>(height);
  png.format = format;
  return png_image_write_to_file(&png, path.c_str(), 0, pixels.data(), 0, nullptr) != 0;
}

// Reads level 0 as packed RGBA rows, exactly as stored, with no change between associated and
// straight colour. Any failure gives an empty result. If keep is given and the read succeeds,
// *keep receives a reference that the caller must give back with releaseRef; on failure it is not
// touched, so callers start it at nullptr and test it before use.
Bytes readNative(const std::string& path, Image** keep = nullptr) {
  Ref<Image> image = openedImage(path);
  if (!image || image->mth->prepReadImage(image.get(), 0) != 0) return {};
  // Widening xres first makes the whole product size_t arithmetic; the row offset below does the
  // same with y.
  Bytes all(size_t(image->xres) * image->yres * 4);
  for (int32_t y = 0; y < image->yres; ++y)
    if (image->mth->fstrm2rgba8(image.get(), image->xres, all.data() + size_t(y) * image->xres * 4) < 0)
      return {};
  if (keep != nullptr) {
    // The local Ref gives up its own reference when the function returns; this extra one keeps the
    // image alive for the caller.
    takeRef(image.get());
    *keep = image.get();
  }
  return all;
}

// None of the named files exist, so exit code 90, and not the 10 of a missing input, shows that
// the arguments are judged before a file is opened. The case with '-l' last also shows that
// options are still recognised after the file names.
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
      {{"-a", "premultiplied", "a", "b"}, "kexconv: alpha kind 'premultiplied' is neither associated nor straight\n"},
      {{"-i", "a", "-"}, "kexconv: -i and the PNG for '-' would both go to standard output\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "no arguments" : c.args.back());
    ProgramRun r = run(c.args);
    EXPECT_EQ(r.exitCode, 90);
    // rfind with position 0 can match only at the very start, so this is a prefix test, used the
    // same way in the tests below. The usage text must follow the message directly, and for the
    // two cases with an empty message it must come first.
    EXPECT_EQ(r.err.rfind(c.firstMessage + "Usage:   kexconv [options] inFile [outFile]\n", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("exit codes: 0 done"), std::string::npos);
  }
}

// Straight colour travels unchanged; the conversions of associated colour
// are tested further down.
TEST_F(Kexconv, NativeToPngKeepsPixelsAlphaAndHeader) {
  writeNative(file("in.6tv"), IMG_RGBA8RUN);
  ProgramRun r = run({"-a", "straight", "in.6tv", "out.png"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  int32_t w = 0, h = 0;
  Bytes pixels = readPng(file("out.png"), &w, &h);
  EXPECT_EQ(w, 5);
  EXPECT_EQ(h, 3);
  EXPECT_EQ(pixels, allPixels());
  std::string png = readFile(file("out.png"));
  // A PNG text chunk holds the keyword, a zero byte and the text. The length is given because a
  // plain C string would end at that zero: 5 + 1 + 14 = 20 bytes.
  EXPECT_NE(png.find(std::string("Title\0a test picture", 20)), std::string::npos);

  // Back to a native image: pixels, title and offset come home.
  r = run({"-a", "straight", "out.png", "back.6tv"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  Image* back = nullptr;
  EXPECT_EQ(readNative(file("back.6tv"), &back), allPixels());
  ASSERT_NE(back, nullptr);
  EXPECT_STREQ(back->title, "a test picture");
  EXPECT_EQ(back->xoff, 12);
  EXPECT_EQ(back->yoff, -3);
  // No -f was given, so this is the form kexconv picks by itself when its input is a PNG.
  EXPECT_EQ(back->format, IMG_RGBA8RUN);
  releaseRef(back);
}

// The same pixels are expected from each format only because of -a straight. Without it the pixel
// format would be taken as associated colour and divided by alpha, while the two table formats
// would be copied, as AlphaKindFollowsTheFormatUnlessGiven shows.
TEST_F(Kexconv, EveryReadableFormatConverts) {
  for (int32_t format : {IMG_RGBA8PIX, IMG_1DRGBA8, IMG_MIPMAP}) {
    SCOPED_TRACE(putAscFormat(format));
    writeNative(file("in.6tv"), format);
    ProgramRun r = run({"-a", "straight", "in.6tv", "out.png"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    int32_t w = 0, h = 0;
    EXPECT_EQ(readPng(file("out.png"), &w, &h), allPixels());
  }
}

TEST_F(Kexconv, PngOfAnyKindBecomesRgba) {
  // A grey value is copied to red, green and blue, and the missing alpha becomes 255. Opaque
  // pixels are the same in both kinds of colour (100 * 255 / 255 = 100), so the test needs no -a.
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
  // The PNG was written without a title, so the native image gets kexconv's own.
  EXPECT_STREQ(image->title, "Tavelle V3.27 -- kexconv output");
  releaseRef(image);
}

TEST_F(Kexconv, InfoPrintsTheHeader) {
  writeNative(file("in.6tv"), IMG_RGBA8RUN);
  // With -i a single file name is enough: the header is printed and no conversion takes place.
  ProgramRun r = run({"-i", "in.6tv"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("\n\nImage 'in.6tv' is not swapped\nlevel      :     0\n"
                       "resolution :     5     3\noffset     :    12    -3\n"
                       "format     : 'IMG_RGBA8RUN'\ntitle      : 'a test picture'\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("    format            11  'KEXIMG_6LHRUN'\n"), std::string::npos) << r.out;
  EXPECT_FALSE(access(file("out.png").c_str(), F_OK) == 0);

  // With an output name, -i converts as well, and the header printed is that of the native file
  // just written, since the PNG has none.
  ASSERT_TRUE(writePng(file("p.png"), PNG_FORMAT_RGBA, 5, 3, allPixels()));
  r = run({"-i", "p.png", "p.6tv"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Image 'p.6tv' is not swapped"), std::string::npos) << r.out;
}

// good.6tv, good.png and each cut short: cut.6tv after 7 pixels, cut.png
// 30 bytes before its end.
void writeCutInputs(const std::string& dir) {
  writeNative(dir + "/good.6tv", IMG_RGBA8PIX);
  Bytes cut = readBytes(dir + "/good.6tv");
  // 1024 bytes of header, then 7 pixels of 4 bytes: 1052 bytes in all. Row 0 takes 5 pixels and
  // row 1 finds only 2, which is why the expected message names row 1. This sum needs
  // IMG_RGBA8PIX, where pixels are not packed into runs.
  cut.resize(1024 + 4 * 7);
  writeBytes(dir + "/cut.6tv", cut);
  ASSERT_TRUE(writePng(dir + "/good.png", PNG_FORMAT_RGBA, 5, 3, allPixels()));
  const std::string goodPng = readFile(dir + "/good.png");
  // The closing IEND chunk takes 12 bytes, so cutting 30 also damages the chunk before it; losing
  // IEND alone would leave the picture whole.
  writeFile(dir + "/cut.png", goodPng.substr(0, goodPng.size() - 30));
}

// The exit codes tell the stages apart: 10 when the input cannot be opened or prepared, 11 when
// the output cannot be created, 12 when reading fails after that. Where the image library reports
// the error first, its line is expected ahead of kexconv's own.
TEST_F(Kexconv, BadInputGetsAMessageAndACode) {
  writeCutInputs(dir_.path());
  // These 20 bytes are fewer than the 1024 of a native header, so the failure expected is that of
  // reading the header.
  writeFile(file("text.txt"), "not an image at all\n");

  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string message;
    const char* why;
  };
  // Successful opens write to o.png or o.6tv, the two names the loop looks for afterwards. A file
  // left by one case would make the later ones fail too. The message for the cut PNG stops at the
  // colon, which leaves the wording of the rest open.
  const Case cases[] = {
      {{"none.6tv", "o.png"}, 10, "KEXopenImage: Error opening 'none.6tv'\n", "missing input"},
      {{"text.txt", "o.png"}, 10, "KEXgetHeader: Error reading header\n", "not an image"},
      {{"good.6tv", "o.png", "-l", "2"}, 10, "KEXprepReadImage: Illegal level selection (2)\n",
       "no such level"},
      {{"cut.6tv", "o.png"}, 12,
       "KEXfstrm2rgba8: Error in file read\nkexconv: 'cut.6tv' cannot be read at row 1\n", "cut rows"},
      {{"cut.png", "o.6tv"}, 12, "kexconv: PNG error in 'cut.png': ", "cut PNG"},
      {{"good.6tv", "no/dir/o.png"}, 11, "kexconv: cannot write 'no/dir/o.png': No such file or directory\n",
       "output dir"},
      {{"good.png", "no/dir/o.6tv"}, 11, "kexconv: cannot write 'no/dir/o.6tv': No such file or directory\n",
       "native output"},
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

// A conversion that fails leaves the file it would have replaced as it was,
// and nothing beside it.
TEST_F(Kexconv, FailedConversionLeavesTheOldOutput) {
  writeCutInputs(dir_.path());
  writeBytes(file("p.pix"), allPixels());
  // These inputs open without error and run out of data later, when an output may already have
  // been started. That covers PNG, PIX and native outputs. The PIX case asks for 5 x 4 pixels, 80
  // bytes, from a file of 60.
  const struct {
    std::vector<std::string> args;
    const char* out;
  } cases[] = {
      {{"cut.6tv", "o.png"}, "o.png"},
      {{"cut.png", "o.6tv"}, "o.6tv"},
      {{"cut.png", "o.pix"}, "o.pix"},
      {{"cut.6tv", "o.6tv"}, "o.6tv"},
      {{"-s", "5x4", "p.pix", "o.6tv"}, "o.6tv"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    writeFile(file(c.out), "an earlier picture");
    // The listing is taken after the old output is in place, so an equal listing afterwards means
    // that the run neither added nor removed a name.
    const std::vector<std::string> before = dir_.entries();
    const ProgramRun r = run(c.args);
    EXPECT_EQ(r.exitCode, 12) << r.err;
    EXPECT_EQ(readFile(file(c.out)), "an earlier picture");
    EXPECT_EQ(dir_.entries(), before) << "no temporary file is left";
  }
}

// Native images, PIX files and PNGs go down a pipe as they would into a
// file, through a name of the process's standard output (/dev/stdout is one).
TEST_F(Kexconv, PipesAndDevicesTakeTheOutput) {
  writeNative(file("in.6tv"), IMG_RGBA8RUN);
  // These runs into ordinary files give the bytes that each command below must send to standard
  // output.
  ASSERT_EQ(run({"-T", "same", "in.6tv", "file.6tv"}).exitCode, 0);
  ASSERT_EQ(run({"in.6tv", "file.png"}).exitCode, 0);
  ASSERT_EQ(run({"in.6tv", "file.pix"}).exitCode, 0);
  // A link to the process's standard output, named as each kind wants.
  ASSERT_EQ(symlink("/proc/self/fd/1", file("out.pix").c_str()), 0);
  ASSERT_EQ(symlink("/proc/self/fd/1", file("out.png").c_str()), 0);
  const std::string kexconv = KEXCONV_PATH;
  // The ending of the output name decides what is written. /dev/fd/1 has none and so gets a native
  // image, while the links out.png and out.pix lead to the same place under names that ask for the
  // other two kinds.
  const struct {
    std::string command;
    const char* same;
  } cases[] = {
      {"'" + kexconv + "' -T same in.6tv /dev/fd/1 | cat", "file.6tv"},
      {"'" + kexconv + "' in.6tv out.png | cat", "file.png"},
      {"'" + kexconv + "' in.6tv out.pix | cat", "file.pix"},
      {"'" + kexconv + "' -T same in.6tv /dev/fd/1 > redirected", "file.6tv"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    const ProgramRun r = shell(c.command);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // In the redirected case the shell sends the output to a file, so r.out has nothing to
    // compare; the piped cases arrive through cat in r.out.
    std::string got = c.command.ends_with("redirected") ? readFile(file("redirected")) : r.out;
    std::string want = readFile(file(c.same));
    // A native image's date is the time it was written.
    for (std::string* bytes : {&got, &want})
      if (bytes->size() > kex_at::date + kex_at::dateSize && std::string(c.same).ends_with(".6tv"))
        bytes->replace(kex_at::date, kex_at::dateSize, kex_at::dateSize, ' ');
    // A plain comparison inside EXPECT_TRUE keeps the binary contents out of the failure message,
    // which gives the two sizes instead.
    EXPECT_TRUE(got == want) << got.size() << " bytes against " << want.size();
  }
  // lstat looks at the link itself; stat would follow it and could not tell whether the link had
  // been replaced.
  struct stat link{};
  ASSERT_EQ(lstat(file("out.pix").c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode)) << "the link is written through, not replaced";
}

TEST_F(Kexconv, PixFilesConvertBothWays) {
  ASSERT_TRUE(writePng(file("p.png"), PNG_FORMAT_RGBA, 5, 3, allPixels()));
  ProgramRun r = run({"-a", "straight", "p.png", "p.pix"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(readBytes(file("p.pix")), allPixels()) << "rows top first, r g b a, nothing else";

  // A PIX file is bare pixels with no header, so its size has to come from -s.
  r = run({"-a", "straight", "-s", "5x3", "p.pix", "back.png"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  int32_t w = 0, h = 0;
  EXPECT_EQ(readPng(file("back.png"), &w, &h), allPixels());
  EXPECT_EQ(w, 5);
  EXPECT_EQ(h, 3);

  // Native to PIX and back to native, with no PNG between.
  writeNative(file("in.6tv"), IMG_RGBA8RUN);
  // No -a is needed here: native pictures and PIX files both count as associated colour, so
  // nothing is multiplied or divided. Even the green of 255 at alpha 128, which is above its
  // alpha, comes through unchanged.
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
  r = run({"-a", "straight", "-s", "3x5", "n.pix", "tall.png"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // 3 x 5 and 5 x 3 both make 15 pixels, so the same 60 bytes are used up exactly. The second row
  // of the tall picture starts with the fourth pixel of the old first row.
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
  // A missing or malformed size is an argument error, 90, and is reported before the pixels
  // matter. For 5x4 the file has 60 of the 80 bytes: rows 0 to 2 are read and row 3 fails.
  const Case cases[] = {
      {{"p.pix", "o.png"}, 90, "kexconv: 'p.pix' is a PIX file; give its size with -s WIDTHxHEIGHT\n",
       "no size"},
      {{"-s", "5by3", "p.pix", "o.png"}, 90, "kexconv: size '5by3' is not WIDTHxHEIGHT, each from 1 to 32767\n",
       "size not a size"},
      {{"-s", "0x3", "p.pix", "o.png"}, 90, "kexconv: size '0x3' is not WIDTHxHEIGHT", "zero width"},
      {{"-s", "5x4", "p.pix", "o.png"}, 12,
       "PIXfstrm2rgba8: Error in file read\nkexconv: 'p.pix' cannot be read at row 3\n", "file too short"},
      {{"-s", "5x3", "none.pix", "o.png"}, 10, "PIXopenImage: Error opening 'none.pix'\n", "missing file"},
      {{"-s", "5x3", "p.pix", "no/dir/o.pix"}, 11, "kexconv: cannot write 'no/dir/o.pix': No such file or directory\n",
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

  // An empty answer keeps the value shown in brackets. The whole file is compared below, header
  // included, so an edit that changes nothing must not alter any other header byte either.
  ProgramRun r = run({"-e", "in.6tv"}, std::string(10, '\n'));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.rfind("Enter label (end with CR)\n[ a test picture ]\nEnter image X size [          5 ]  ", 0),
            0u)
      << r.out;
  EXPECT_NE(r.out.find("Enter cmapname     [  ]  "), std::string::npos) << r.out;
  EXPECT_EQ(readBytes(file("in.6tv")), before) << "empty answers keep every byte";

  // Answers are matched to prompts by position. The first is the label, the fourth and fifth are
  // the offsets and the ninth is the cmapname; the empty lines between hold the places of fields
  // that stay. Leaving one out would shift the later answers onto the wrong fields.
  r = run({"-e", "-i", "in.6tv"}, "new label\n\n\n40\n-2\n\n\n\nmy.map\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("    label     'new label'\n"), std::string::npos) << r.out;
  Bytes after = readBytes(file("in.6tv"));
  // This has to be asserted first, because std::equal below goes as far into after as before is
  // long. It compares from byte 1024, where the header ends.
  ASSERT_EQ(after.size(), before.size());
  EXPECT_TRUE(std::equal(before.begin() + 1024, before.end(), after.begin() + 1024)) << "pixels stay";
  Image* image = nullptr;
  EXPECT_EQ(readNative(file("in.6tv"), &image), allPixels());
  ASSERT_NE(image, nullptr);
  EXPECT_STREQ(image->title, "new label");
  EXPECT_EQ(image->xoff, 40);
  EXPECT_EQ(image->yoff, -2);
  char name[64];
  // The map name is taken from the raw header bytes by its offset, while the title and offsets
  // above are checked as the library decoded them.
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
    // An answer is supplied although no case should ask for one, so an edit that was wrongly
    // accepted would have a new label to write.
    ProgramRun r = run(c.args, "changed\n");
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
  }
  EXPECT_EQ(readBytes(file("p.pix")), allPixels());

  // A width the 16-bit field cannot hold: nothing of the change is written.
  const Bytes before = readBytes(file("in.6tv"));
  // The new label comes before the bad width and a valid 7 for the X offset comes after it. Both
  // would be accepted alone, so the comparison of the whole file shows that the changes are
  // written together or not at all.
  ProgramRun r = run({"-e", "in.6tv"}, "new label\n100000\n\n7\n\n\n\n\n\n");
  EXPECT_EQ(r.exitCode, 90);
  EXPECT_EQ(r.err,
            "KEXchagImage: X size '100000' does not fit its field (-32768 to 32767)\n"
            "kexconv: 'in.6tv' left unchanged\n");
  EXPECT_EQ(readBytes(file("in.6tv")), before);
}

// The definitions, in floating point: straight colour is associated colour
// divided by alpha, associated colour is straight colour times alpha, each
// rounded to the nearest byte; where alpha is 0 there is no colour.
Bytes straightModel(const Bytes& pixels) {
  // Example: 40 at alpha 80 gives 40 * 255 / 80 + 0.5 = 128. The limit of 255 matters for colour
  // above its alpha, which the test picture has: 255 at alpha 128 would give 508. Alpha itself is
  // copied.
  Bytes out = pixels;
  for (size_t i = 0; i < pixels.size(); i += 4) {
    const double a = pixels[i + 3];
    for (size_t c = 0; c < 3; ++c)
      out[i + c] = a == 0 ? 0 : static_cast<uint8_t>(std::min(255.0, std::floor(pixels[i + c] * 255.0 / a + 0.5)));
  }
  return out;
}
Bytes associatedModel(const Bytes& pixels) {
  // Example: 191 at alpha 80 gives 191 * 80 / 255 = 59.9, rounded to 60. No limit is needed, as
  // the product cannot exceed the colour it starts from, and alpha 0 gives 0 without a special
  // case.
  Bytes out = pixels;
  for (size_t i = 0; i < pixels.size(); i += 4)
    for (size_t c = 0; c < 3; ++c)
      out[i + c] = static_cast<uint8_t>(std::floor(pixels[i + c] * pixels[i + 3] / 255.0 + 0.5));
  return out;
}

// Associated colour as a render holds it: no channel above alpha.
const Bytes kCovered = row({rgba(127, 0, 0, 127), rgba(20, 40, 60, 80), rgba(0, 0, 0, 0), rgba(1, 2, 0, 3),
                            rgba(10, 20, 30, 255)});

// Stores the pixels as an image one row high, with the width taken from the byte count, so pixels
// must hold whole groups of four bytes. As in writeNative, a failed ASSERT ends only this helper.
void writeNativeRow(const std::string& path, int32_t format, const Bytes& pixels) {
  const int32_t width = static_cast<int32_t>(pixels.size() / 4);
  Ref<Image> image = createdImage(path, format, width, 1);
  ASSERT_TRUE(image);
  ASSERT_EQ(image->mth->prepWriteImage(image.get(), 0), 0);
  ASSERT_EQ(image->mth->rgba82fstrm(image.get(), width, pixels.data()), 0);
}

// A picture (runs, pixels, a PIX file) holds associated colour and becomes
// straight colour in a PNG; tables hold straight colour and are copied.
// -a says what the native side holds, whatever its format.
TEST_F(Kexconv, AlphaKindFollowsTheFormatUnlessGiven) {
  struct Case {
    int32_t format;  // -1: a PIX file
    std::vector<std::string> options;
    // True if the PNG must hold the colour divided by alpha, false if it must hold the input bytes
    // as they are.
    bool divided;
    const char* why;
  };
  const Case cases[] = {
      {IMG_RGBA8RUN, {}, true, "runs, as polyscan writes"},
      {IMG_RGBA8PIX, {}, true, "pixels"},
      {-1, {"-s", "5x1"}, true, "PIX file"},
      {IMG_MIPMAP, {}, false, "mip map table"},
      {IMG_1DRGBA8, {}, false, "one-dimensional table"},
      {IMG_RGBA8RUN, {"-a", "straight"}, false, "runs said to be straight"},
      {IMG_MIPMAP, {"-a", "associated"}, true, "mip map said to be associated"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::string in = c.format == -1 ? "in.pix" : "in.6tv";
    if (c.format == -1) {
      writeBytes(file("in.pix"), kCovered);
    } else {
      writeNativeRow(file("in.6tv"), c.format, kCovered);
    }
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {in, "out.png"});
    ProgramRun r = run(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    int32_t w = 0, h = 0;
    EXPECT_EQ(readPng(file("out.png"), &w, &h), c.divided ? straightModel(kCovered) : kCovered);
  }
  // By hand: 20, 40 and 60 at alpha 80 give 63.75, 127.5 and 191.25, rounded to 64, 128 and 191; 1
  // and 2 at alpha 3 give exactly 85 and 170. Without this check, a mistake shared by model and
  // program would go unseen.
  EXPECT_EQ(straightModel(kCovered), row({rgba(255, 0, 0, 127), rgba(64, 128, 191, 80), rgba(0, 0, 0, 0),
                                           rgba(85, 170, 0, 3), rgba(10, 20, 30, 255)}))
      << "the model itself, worked by hand";
}

TEST_F(Kexconv, PngBecomesAssociatedColourInAPicture) {
  const Bytes straight = row({rgba(255, 0, 0, 128), rgba(64, 128, 191, 80), rgba(9, 9, 9, 0), rgba(7, 8, 9, 255)});
  ASSERT_TRUE(writePng(file("p.png"), PNG_FORMAT_RGBA, 4, 1, straight));
  struct Case {
    std::vector<std::string> args;
    bool multiplied;
  };
  // The stored form chosen with -f does not change the kind of colour; only -a straight does. In
  // that last case even the (9, 9, 9) under alpha 0 must survive, where multiplying turns it into
  // 0.
  const Case cases[] = {
      {{"p.png", "o.6tv"}, true},
      {{"-f", "pix", "p.png", "o.6tv"}, true},
      {{"-a", "straight", "p.png", "o.6tv"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    ProgramRun r = run(c.args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readNative(file("o.6tv")), c.multiplied ? associatedModel(straight) : straight);
  }
  ProgramRun r = run({"p.png", "o.pix"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(readBytes(file("o.pix")), associatedModel(straight));
  // Checks the model against fixed values: 255 at alpha 128 gives 128, and 64, 128 and 191 at
  // alpha 80 give 20.1, 40.2 and 59.9, rounded to 20, 40 and 60.
  EXPECT_EQ(associatedModel(straight),
            row({rgba(128, 0, 0, 128), rgba(20, 40, 60, 80), rgba(0, 0, 0, 0), rgba(7, 8, 9, 255)}));
}

// tiny_half.pac on 8 x 4 (its pixels are worked out in the renderer's golden
// test): an opaque red rectangle whose edges halve pixels, on transparent
// black. AHNV gives the half-covered pixels associated (127, 0, 0, 127);
// AHSV gives (191, 0, 0, 191) and (95, 0, 0, 95) in the second row and
// (63, 0, 0, 63) and (31, 0, 0, 31) in the bottom one. As straight colour each is red
// 127 * 255 / 127 = 255 at its own alpha, so a viewer shows (255, 0, 0, 127)
// over white as (255, 128, 128), the half red the render means; the bytes
// copied as they are would show (191, 128, 128).
TEST_F(Kexconv, RenderedEdgePixelsBecomeStraightRed) {
  struct Pixel {
    int x, y;  // y from the top
    Bytes want;
  };
  struct Case {
    const char* filter;
    std::vector<Pixel> pixels;
  };
  const Case cases[] = {
      {"1", {{2, 1, rgba(255, 0, 0, 127)}, {5, 2, rgba(255, 0, 0, 127)}, {3, 1, kRed}, {0, 0, rgba(0, 0, 0, 0)}}},
      {"2",
       {{2, 1, rgba(255, 0, 0, 95)},
        {3, 1, rgba(255, 0, 0, 191)},
        {2, 3, rgba(255, 0, 0, 31)},
        {4, 3, rgba(255, 0, 0, 63)},
        {3, 2, kRed}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("filter ") + c.filter);
    RunOptions opts;
    opts.unset = {"ERROR", "STAMP", "PRMSPATH", "WINDOW_REND"};
    opts.workDir = dir_.path();
    ProgramRun r = runProgram(POLYSCAN_PATH,
                              {"-D", "-R", "-r", "8", "4", "-f", c.filter, EXAMPLES_DIR "/tiny_half.pac", "r.6tv"}, opts);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = run({"r.6tv", "r.png"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    int32_t w = 0, h = 0;
    const Bytes png = readPng(file("r.png"), &w, &h);
    // Asserted because the offsets below index straight into the buffer. Pixel (5, 2), for
    // example, starts at (2 * 8 + 5) * 4 = 84 of 128 bytes.
    ASSERT_EQ(png.size(), 8u * 4u * 4u);
    for (const Pixel& p : c.pixels) {
      SCOPED_TRACE(testing::Message() << "pixel " << p.x << ", " << p.y);
      const size_t at = (size_t(p.y) * 8 + p.x) * 4;
      EXPECT_EQ(Bytes(png.begin() + at, png.begin() + at + 4), p.want);
    }
    const Bytes render = readNative(file("r.6tv"));
    // The listed pixels are fixed values; this compares the whole picture with the model applied
    // to the render itself.
    EXPECT_EQ(png, straightModel(render));
    // The way back is exact as long as no channel is above its alpha. Rounding the straight value
    // is off by at most 0.5, and multiplying by a / 255 makes that less than 0.5 for alpha below
    // 255, so the nearest byte is the original. At alpha 255 nothing is rounded.
    r = run({"r.png", "back.6tv"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readNative(file("back.6tv")), render) << "render -> PNG -> native gives the render back";
  }
}

// Real renders with edges, transparency, shadows and a phong highlight:
// composited over white, the PNG (straight colour: s * a / 255 + 255 - a)
// shows what the render's own pixels show (associated: c + 255 - a), and
// converting the PNG back gives the render's bytes.
TEST_F(Kexconv, PngOfARenderCompositesLikeTheRender) {
  for (const char* name : {"gouraud_f4.6tv", "transparency_f4.6tv", "phong_f4.6tv", "shadow_f1.6tv"}) {
    SCOPED_TRACE(name);
    const std::string render = std::string(GOLDEN_DIR "/") + name;
    ProgramRun r = run({render, "r.png"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Bytes native = readNative(render);
    int32_t w = 0, h = 0;
    const Bytes png = readPng(file("r.png"), &w, &h);
    ASSERT_EQ(png.size(), native.size());
    int partial = 0, mismatched = 0;
    for (size_t i = 0; i < native.size(); i += 4) {
      const int a = native[i + 3];
      // Counts pixels that are partly covered and have colour. At alpha 0 or 255 the two kinds of
      // colour agree anyway, so without enough of these the comparison would prove little.
      partial += a > 0 && a < 255 && (native[i] | native[i + 1] | native[i + 2]) != 0;
      for (size_t c = 0; c < 3; ++c) {
        // Over white the background adds 255 - a to each channel. For associated (127, 0, 0, 127)
        // red gives 127 + 128 = 255 and green 0 + 128 = 128; through the PNG's red of 255 it is
        // 255 * 127 / 255 + 128, again 255.
        const int direct = native[i + c] + 255 - a;
        const int viaPng = static_cast<int>(std::floor(png[i + c] * a / 255.0 + (255 - a) + 0.5));
        mismatched += direct != viaPng;
      }
    }
    EXPECT_GT(partial, 20) << "the render has coloured edge pixels";
    EXPECT_EQ(mismatched, 0);
    r = run({"r.png", "back.6tv"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readNative(file("back.6tv")), native);
  }
}

// The output's name says what it holds; "-" is standard output for a PNG.
TEST_F(Kexconv, OutputNamesThatPromiseAnotherKindAreRefused) {
  writeNative(file("in.6tv"), IMG_RGBA8RUN);
  ASSERT_TRUE(writePng(file("p.png"), PNG_FORMAT_RGBA, 5, 3, allPixels()));
  struct Case {
    std::vector<std::string> args;
    std::string message;
    std::string output;  // must not exist afterwards
  };
  // These refusals share exit code 11 with outputs that cannot be created. X.TIFF shows that the
  // ending is recognised in capitals too, and '-' is refused for a PNG input because the result
  // would be a native image.
  const Case cases[] = {
      {{"in.6tv", "x.jpg"}, "kexconv: 'x.jpg' names a JPEG file; kexconv writes PNG (*.png), PIX (*.pix) and native "
                            "images\n", "x.jpg"},
      {{"p.png", "X.TIFF"}, "kexconv: 'X.TIFF' names a TIFF file;", "X.TIFF"},
      {{"p.png", "q.png"}, "kexconv: 'p.png' is a PNG already; name the output *.6tv for a native image or *.pix\n",
       "q.png"},
      {{"p.png", "-"}, "kexconv: a native image cannot be written to standard output ('-'); name a file\n", "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    ProgramRun r = run(c.args);
    EXPECT_EQ(r.exitCode, 11);
    EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(access(file(c.output.c_str()).c_str(), F_OK), 0);
  }

  // Any other name is a native image: a copy, not a PNG under a native name.
  ProgramRun r = run({"in.6tv", "copy.6tv"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(readNative(file("copy.6tv")), allPixels());
  // A name with no ending at all also gets a native image.
  r = run({"in.6tv", "copy"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(readNative(file("copy")), allPixels());

  r = run({"in.6tv", "-"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // '-' must not be taken as a file name. The PNG arrives in r.out and is saved to a file next,
  // because readPng reads from a path.
  EXPECT_NE(access(file("-").c_str(), F_OK), 0);
  writeFile(file("stdout.png"), r.out);
  int32_t w = 0, h = 0;
  // No -a was given, so the run image counts as associated and is divided: (10, 20, 30) at alpha
  // 40 becomes (64, 128, 191), and the green of 255 at alpha 128 stays at the limit of 255.
  EXPECT_EQ(readPng(file("stdout.png"), &w, &h), straightModel(allPixels()));
}

}  // namespace
