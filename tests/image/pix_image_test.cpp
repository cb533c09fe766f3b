// The headerless rgba8 kind: its method table, the raw byte layout, both
// pixel forms in each direction, rewinding, and what bad files get.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "image/image.h"
#include "image/pix_image.h"
#include "tests/image/image_test_support.h"

namespace {

// The raw file carries no size, so the caller's dimensions go into the image before it is opened.
// The Ref takes over the single reference a new image starts with. A failed open gives back an
// empty Ref, which callers can catch with ASSERT_TRUE before using the image.
Ref<Image> pixOpened(const std::string& path, int32_t xres, int32_t yres) {
  Ref<Image> image(newImage(IMAGE_KIND_PIX));
  image->xres = xres;
  image->yres = yres;
  if (image->mth->openImage(image.get(), path.c_str(), 0) != 0) return Ref<Image>();
  return image;
}

// Asks for IMG_RGBA8RUN although a fresh image of this kind starts as IMG_RGBA8PIX, so a test can
// tell whether creation stored the requested format. Failure yields an empty Ref, as in pixOpened.
Ref<Image> pixCreated(const std::string& path, int32_t xres, int32_t yres) {
  Ref<Image> image(newImage(IMAGE_KIND_PIX));
  image->xres = xres;
  image->yres = yres;
  if (image->mth->creatImage(image.get(), path.c_str(), 0, IMG_RGBA8RUN) != 0) return Ref<Image>();
  return image;
}

std::string dumpText(Image* image) {
  char* text = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  image->mth->dumpImage(image, out);
  // The stream must be closed before text and size are read, because open_memstream only brings
  // them up to date on a flush or close. The buffer is malloc'd and belongs to this function,
  // hence the free once it has been copied.
  std::fclose(out);
  std::string s(text, size);
  std::free(text);
  return s;
}

const Bytes kGreen = rgba(0, 255, 0, 255);
const Bytes kSeeThroughRed = rgba(255, 0, 0, 128);

TEST(PixImage, FreshImageAndMethods) {
  Ref<Image> image(newImage(IMAGE_KIND_PIX));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->refCount, 1);
  EXPECT_EQ(image->format, IMG_RGBA8PIX);
  // A descriptor of -1 together with IMAGE_MODE_NONE is the state of an image with no file. The
  // failure cases at the end start from this same state.
  EXPECT_EQ(image->fd, -1);
  EXPECT_EQ(image->mode, IMAGE_MODE_NONE);
  EXPECT_EQ(image->mipTable, nullptr);
  const ImageMethods& m = *image->mth;
  EXPECT_EQ(m.openImage, PIXopenImage);
  // Slots this kind does not implement hold the shared null table's entry rather than a null
  // pointer, so a caller can call through them without checking first.
  EXPECT_EQ(m.pathOpenImage, kImageNullMethods.pathOpenImage);
  EXPECT_EQ(m.creatImage, PIXcreatImage);
  EXPECT_EQ(m.prepReadImage, PIXprepReadImage);
  EXPECT_EQ(m.prepWriteImage, PIXprepWriteImage);
  EXPECT_EQ(m.fstrm2rgba8, PIXfstrm2rgba8);
  EXPECT_EQ(m.fstrm2sbrun, PIXfstrm2sbrun);
  EXPECT_EQ(m.fstrm2tbrun, kImageNullMethods.fstrm2tbrun);
  EXPECT_EQ(m.rgba82fstrm, PIXrgba82fstrm);
  EXPECT_EQ(m.sbrun2fstrm, PIXsbrun2fstrm);
  EXPECT_EQ(m.tbrun2fstrm, kImageNullMethods.tbrun2fstrm);
  EXPECT_EQ(m.chagImage, kImageNullMethods.chagImage);
  EXPECT_EQ(m.dumpImage, dumpImage);
  EXPECT_NE(dumpText(image.get()).find("format     : 'IMG_RGBA8PIX'\n"), std::string::npos);
}

TEST(PixImage, MissingMethodsReportAndOpenNothing) {
  CapturedMessages messages;
  Ref<Image> image(newImage(IMAGE_KIND_PIX));
  // The stub returns 0, the same value a successful openImage returns. The return value therefore
  // cannot show that nothing was opened; the untouched fd and mode and the printed message do.
  EXPECT_EQ(image->mth->pathOpenImage(image.get(), "PACPATH", "x.pix", 0), 0);
  EXPECT_EQ(image->fd, -1);
  EXPECT_EQ(image->mode, IMAGE_MODE_NONE);
  TbRun tb{};
  EXPECT_EQ(image->mth->fstrm2tbrun(image.get(), 1, &tb), 0);
  EXPECT_EQ(messages.text(), "ImageNullRtn: Function not defined\nImageNullRtn: Function not defined\n");
}

TEST(PixImage, FileIsTheRowsTopFirst) {
  TempDir dir;
  std::string path = dir.file("two.pix");
  {
    // The inner block drops the only Ref before the file is read back, so rows still held in a
    // buffer must have reached the disk by then.
    Ref<Image> image = pixCreated(path, 2, 2);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->format, IMG_RGBA8RUN) << "the create format is only recorded";
    // Write calls return 0 for success, unlike the read calls, which return a count of pixels or
    // runs.
    ASSERT_EQ(image->mth->prepWriteImage(image.get(), 0), 0);
    ASSERT_EQ(image->mth->rgba82fstrm(image.get(), 2, row({kRed, kBlue}).data()), 0);
    ASSERT_EQ(image->mth->rgba82fstrm(image.get(), 2, row({kGreen, kSeeThroughRed}).data()), 0);
  }
  // Two rows of two pixels make exactly 16 bytes: no header, no padding, and the row written first
  // comes first.
  EXPECT_EQ(readBytes(path), row({kRed, kBlue, kGreen, kSeeThroughRed}));
}

TEST(PixImage, ReadsHandMadeFileInBothForms) {
  TempDir dir;
  std::string path = dir.file("hand.pix");
  // Row 0: red red see-through-red red; row 1: red blue blue blue.
  writeBytes(path, row({kRed, kRed, kSeeThroughRed, kRed, kRed, kBlue, kBlue, kBlue}));
  Ref<Image> image = pixOpened(path, 4, 2);
  ASSERT_TRUE(image);
  ASSERT_EQ(image->mth->prepReadImage(image.get(), 0), 0);
  EXPECT_EQ(image->xres, 4);
  EXPECT_EQ(image->yres, 2);

  // One slot per pixel is the worst case, when no two neighbours match, so a run buffer needs as
  // many entries as the row is wide.
  SbRun runs[4] = {};
  ASSERT_EQ(image->mth->fstrm2sbrun(image.get(), 4, runs), 3) << "alpha alone splits a run";
  EXPECT_EQ(runs[0], sb(kRed, 2));
  EXPECT_EQ(runs[1], sb(kSeeThroughRed, 1));
  EXPECT_EQ(runs[2], sb(kRed, 1));
  // No row number is passed: each read continues where the last one stopped, here at byte 16. Row
  // 0 ends in red and row 1 begins with red, so a reader that carried a run across rows would give
  // a different result.
  ASSERT_EQ(image->mth->fstrm2sbrun(image.get(), 4, runs), 2);
  EXPECT_EQ(runs[0], sb(kRed, 1)) << "a row starts its own run";
  EXPECT_EQ(runs[1], sb(kBlue, 3));

  // Preparing again starts over at byte 0, whatever the level.
  ASSERT_EQ(image->mth->prepReadImage(image.get(), 3), 0);
  // The level is stored on the image even though it does not move the start position.
  EXPECT_EQ(image->level, 3);
  Bytes pixels(16);
  // Both rows have been consumed, leaving the position at byte 32, the end of the file. This read
  // can only succeed, and return row 0, if the second prepare really rewound.
  ASSERT_EQ(image->mth->fstrm2rgba8(image.get(), 4, pixels.data()), 4);
  EXPECT_EQ(pixels, row({kRed, kRed, kSeeThroughRed, kRed}));
}

TEST(PixImage, RoundTripsThroughBothForms) {
  TempDir dir;
  std::string path = dir.file("round.pix");
  // The rows include fully transparent pixels with non-zero colour. Their colour bytes must
  // survive, so neither direction may clear or scale them by alpha.
  const std::vector<Bytes> rows = {
      row({kRed, kRed, kBlue, rgba(1, 2, 3, 0), rgba(1, 2, 3, 0)}),
      row({rgba(9, 8, 7, 6), kGreen, kGreen, kGreen, kGreen}),
      row({kBlue, kBlue, kBlue, kBlue, kBlue}),
  };
  {
    Ref<Image> image = pixCreated(path, 5, 3);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->mth->prepWriteImage(image.get(), 0), 0);
    ASSERT_EQ(image->mth->rgba82fstrm(image.get(), 5, rows[0].data()), 0);
    // The two green runs are deliberately left unmerged. The writer expands runs as given, and 1 +
    // 1 + 3 adds up to the row's 5 pixels.
    SbRun middle[] = {sb(rgba(9, 8, 7, 6), 1), sb(kGreen, 1), sb(kGreen, 3)};
    ASSERT_EQ(image->mth->sbrun2fstrm(image.get(), 3, middle), 0);
    SbRun last[] = {sb(kBlue, 5)};
    ASSERT_EQ(image->mth->sbrun2fstrm(image.get(), 1, last), 0);
  }
  Ref<Image> image = pixOpened(path, 5, 3);
  ASSERT_TRUE(image);
  ASSERT_EQ(image->mth->prepReadImage(image.get(), 0), 0);
  // Everything is read back as rgba8, so rows written as runs are checked against plain pixels and
  // not merely against the run code's own inverse.
  for (const Bytes& want : rows) {
    Bytes got(want.size());
    ASSERT_EQ(image->mth->fstrm2rgba8(image.get(), 5, got.data()), 5);
    EXPECT_EQ(got, want);
  }
}

TEST(PixImage, WritesRunsWithoutTouchingThem) {
  TempDir dir;
  std::string path = dir.file("runs.pix");
  // The array is not const, so a writer that merged the two red runs or reordered bytes in place
  // would be caught by the comparisons after the write.
  SbRun runs[] = {sb(kRed, 2), sb(kRed, 3)};
  {
    Ref<Image> image = pixCreated(path, 5, 1);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->mth->prepWriteImage(image.get(), 0), 0);
    ASSERT_EQ(image->mth->sbrun2fstrm(image.get(), 2, runs), 0);
  }
  EXPECT_EQ(runs[0], sb(kRed, 2));
  EXPECT_EQ(runs[1], sb(kRed, 3));
  EXPECT_EQ(readBytes(path), row({kRed, kRed, kRed, kRed, kRed}));
}

TEST(PixImage, PrepareWriteAgainRewritesFromTheStart) {
  TempDir dir;
  std::string path = dir.file("again.pix");
  {
    Ref<Image> image = pixCreated(path, 3, 1);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->mth->prepWriteImage(image.get(), 0), 0);
    ASSERT_EQ(image->mth->rgba82fstrm(image.get(), 3, row({kRed, kRed, kRed}).data()), 0);
    // The first row occupies bytes 0 to 11. If it were still buffered when the position moved, it
    // could land after or over the new data. The second write covers bytes 0 to 7 only, and the
    // old red pixel at bytes 8 to 11 remains because preparing does not truncate the file.
    ASSERT_EQ(image->mth->prepWriteImage(image.get(), 1), 0);
    ASSERT_EQ(image->mth->rgba82fstrm(image.get(), 2, row({kBlue, kBlue}).data()), 0);
  }
  EXPECT_EQ(readBytes(path), row({kBlue, kBlue, kRed})) << "buffered rows reach the file before the seek";
}

TEST(PixImage, LongRunSplitsInsteadOfWrapping) {
  TempDir dir;
  std::string path = dir.file("long.pix");
  // Wider than a signed 16-bit run length can hold: 40000 stored in one would wrap to -25536. The
  // reader must emit 32767 and then 7233.
  constexpr int32_t kWidth = 40000;
  Bytes pixels;
  for (int32_t i = 0; i < kWidth; ++i) append(pixels, kGreen);
  writeBytes(path, pixels);
  Ref<Image> image = pixOpened(path, kWidth, 1);
  ASSERT_TRUE(image);
  ASSERT_EQ(image->mth->prepReadImage(image.get(), 0), 0);
  std::vector<SbRun> runs(kWidth);
  ASSERT_EQ(image->mth->fstrm2sbrun(image.get(), kWidth, runs.data()), 2);
  EXPECT_EQ(runs[0], sb(kGreen, INT16_MAX));
  EXPECT_EQ(runs[1], sb(kGreen, kWidth - INT16_MAX));
}

TEST(PixImage, BadFilesAndCallsFail) {
  CapturedMessages messages;
  const TempDir& dir = messages.dir();
  std::string shortPath = dir.file("short.pix");
  writeBytes(shortPath, row({kRed, kRed, kRed, rgba(0, 0, 0, 0)}));  // 4 pixels
  std::string oddPath = dir.file("odd.pix");
  writeBytes(oddPath, Bytes{1, 2, 3, 4, 5, 6, 7});  // one pixel and three bytes

  struct Case {
    const char* why;
    // A plain function pointer accepts only lambdas without captures, so the paths and the folder
    // are passed in as arguments.
    int (*call)(const std::string& shortPath, const std::string& oddPath, const TempDir& dir);
    // Failed opens, creates, prepares and writes give 1. Failed reads give -1, since their
    // non-negative results are counts.
    int want;
    // Compared as a prefix, so entries whose message goes on to quote a temporary path stop at the
    // opening quote.
    const char* message;  // the last message printed
  };
  const Case cases[] = {
      {"missing file",
       [](const std::string&, const std::string&, const TempDir& d) {
         Ref<Image> image(newImage(IMAGE_KIND_PIX));
         return image->mth->openImage(image.get(), d.file("none.pix").c_str(), 0);
       },
       1, "PIXopenImage: Error opening '"},
      {"null image to open",
       [](const std::string&, const std::string&, const TempDir&) { return PIXopenImage(nullptr, "n.pix", 0); },
       1, "PIXopenImage: NULL image 'n.pix'\n"},
      {"null image to create",
       [](const std::string&, const std::string&, const TempDir&) {
         return PIXcreatImage(nullptr, "n.pix", 0, IMG_RGBA8PIX);
       },
       1, "creatPIXImage: NULL image 'n.pix'\n"},
      {"create in a missing folder",
       [](const std::string&, const std::string&, const TempDir& d) {
         Ref<Image> image(newImage(IMAGE_KIND_PIX));
         return image->mth->creatImage(image.get(), d.file("no/dir.pix").c_str(), 0, IMG_RGBA8PIX);
       },
       1, "creatPIXImage: Error opening '"},
      {"a second file for one image",
       [](const std::string& s, const std::string&, const TempDir&) {
         Ref<Image> image = pixOpened(s, 2, 2);
         return image->mth->openImage(image.get(), s.c_str(), 0);
       },
       1, "PIXopenImage: image already has a file, cannot take '"},
      {"prepare with no file",
       [](const std::string&, const std::string&, const TempDir&) {
         Ref<Image> image(newImage(IMAGE_KIND_PIX));
         return image->mth->prepReadImage(image.get(), 0);
       },
       1, "PIXprepReadImage: Error seek\n"},
      {"prepare to write with no file",
       [](const std::string&, const std::string&, const TempDir&) {
         Ref<Image> image(newImage(IMAGE_KIND_PIX));
         return image->mth->prepWriteImage(image.get(), 0);
       },
       1, "PIXprepWriteImage: Error seek\n"},
      {"rgba8 read past the end",
       [](const std::string& s, const std::string&, const TempDir&) {
         // Two rows of 3 need 6 pixels but the file has 4. The first read succeeds, and the second
         // finds only 4 of its 12 bytes, which counts as an error rather than a short row.
         Ref<Image> image = pixOpened(s, 3, 2);
         Bytes pixels(12);
         image->mth->fstrm2rgba8(image.get(), 3, pixels.data());
         return image->mth->fstrm2rgba8(image.get(), 3, pixels.data());
       },
       -1, "PIXfstrm2rgba8: Error in file read\n"},
      {"sbrun read past the end",
       [](const std::string& s, const std::string&, const TempDir&) {
         // The row needs 20 bytes and the file has 16, so no partial list of runs is returned.
         Ref<Image> image = pixOpened(s, 5, 1);
         SbRun runs[5];
         return image->mth->fstrm2sbrun(image.get(), 5, runs);
       },
       -1, "PIXfstrm2sbrun: Error in file read\n"},
      {"a pixel cut short",
       [](const std::string&, const std::string& o, const TempDir&) {
         // Two pixels need 8 bytes and the file has 7.
         Ref<Image> image = pixOpened(o, 2, 1);
         Bytes pixels(8);
         return image->mth->fstrm2rgba8(image.get(), 2, pixels.data());
       },
       -1, "PIXfstrm2rgba8: Error in file read\n"},
      {"read from an image with no file",
       [](const std::string&, const std::string&, const TempDir&) {
         Ref<Image> image(newImage(IMAGE_KIND_PIX));
         Bytes pixels(4);
         return image->mth->fstrm2rgba8(image.get(), 1, pixels.data());
       },
       -1, "PIXfstrm2rgba8: Error image '' is not open for reading\n"},
      {"write to an image open for reading",
       [](const std::string& s, const std::string&, const TempDir&) {
         Ref<Image> image = pixOpened(s, 1, 1);
         SbRun runs[] = {sb(kRed, 1)};
         return image->mth->sbrun2fstrm(image.get(), 1, runs);
       },
       1, "PIXsbrun2fstrm: Error image '"},
      {"rgba8 write with no file",
       [](const std::string&, const std::string&, const TempDir&) {
         Ref<Image> image(newImage(IMAGE_KIND_PIX));
         return image->mth->rgba82fstrm(image.get(), 1, kRed.data());
       },
       1, "PIXrgba82fstrm: Error image '' is not open for writing\n"},
  };
  // The captured text keeps growing across cases, so this marks where the current case's output
  // begins.
  size_t seen = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(c.call(shortPath, oddPath, dir), c.want);
    std::string text = messages.text();
    ASSERT_GT(text.size(), seen) << "a failure says why";
    std::string added = text.substr(seen);
    seen = text.size();
    // The search starts just before the final newline, so it finds the break ahead of the last
    // line. For "a\nb\n" it starts at index 2, finds the newline at 1, and leaves "b\n". Earlier
    // lines from the same call are ignored.
    size_t lastLine = added.rfind('\n', added.size() - 2);
    std::string last = lastLine == std::string::npos ? added : added.substr(lastLine + 1);
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    EXPECT_EQ(last.rfind(c.message, 0), 0u) << added;
  }
}

}  // namespace
