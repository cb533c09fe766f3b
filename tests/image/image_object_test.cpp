// The image object: initialisation, titles, run merging, the null slots and
// the two method tables of the native kind.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "image/image.h"
#include "image/kex_image.h"
#include "tests/image/image_test_support.h"

namespace {

// Exercises the image object itself: the state newImage leaves behind, the text of titles, the
// merging of neighbouring runs, and which functions sit in the method table. dumpText collects a
// dump in memory so that it can be compared as a string. The last tests look at the table an image
// gets from newImage, which depends on the library chosen beforehand through useImageLibrary. That
// choice outlives a single image, so their fixture puts the full library back when a test ends.
std::string dumpText(Image* image, int (*dump)(Image*, FILE*)) {
  char* text = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  dump(image, out);
  // The stream must be closed before text and size are used, since open_memstream brings them up
  // to date only on a flush or close. The buffer then belongs to the caller, hence the free below.
  std::fclose(out);
  std::string s(text, size);
  std::free(text);
  return s;
}

TEST(ImageObject, FreshNativeImage) {
  Ref<Image> image(newImage(IMAGE_KIND_KEX));
  ASSERT_TRUE(image);
  KEXImage* kex = asKEX(image.get());
  EXPECT_EQ(image->fd, -1);
  EXPECT_EQ(image->stream, nullptr);
  EXPECT_EQ(image->format, -1);
  EXPECT_EQ(image->compact, 1);
  EXPECT_EQ(image->mode, IMAGE_MODE_NONE);
  EXPECT_EQ(kex->cmapLen, 512);
  EXPECT_EQ(kex->cmapRow, 0);
  EXPECT_EQ(kexMagic(kex->header), 0xE880u);
  EXPECT_EQ(kexVersion(kex->header), 2);
  EXPECT_EQ(kexFormat(kex->header), 0);
  for (int i = 0; i < kKexCMapBytes; ++i) ASSERT_EQ(kex->cmap[i], 0) << i;
  ASSERT_NE(image->mipTable, nullptr);
  EXPECT_EQ(mipCount(image->mipTable), 0);
  // The date is the time-stamp text without its line end.
  std::string date = image->date;
  // A stamp such as "Jan  2 03:04:05 2024" has 20 characters, with the day padded to two places.
  EXPECT_EQ(date.size(), 20u) << date;
  EXPECT_NE(date.back(), '\n');

  std::string dump = dumpText(image.get(), dumpImage);
  // The date is spliced in because it changes from run to run; the rest of the text is fixed, with
  // format -1 printed as 'FORMAT UNKNOWN'.
  EXPECT_EQ(dump, "\n\nImage '' is not swapped\nlevel      :     0\nresolution :     0     0\n"
                  "offset     :     0     0\nformat     : 'FORMAT UNKNOWN'\ntitle      : ''\n"
                  "date       : '" + date + "'\n");
}

TEST(ImageObject, OtherKindsGiveNoImage) {
  CapturedMessages messages;
  EXPECT_EQ(newImage(0), nullptr);
  EXPECT_EQ(newImage(3), nullptr);
  // An unknown kind is refused silently, so a caller has to check for null and can't rely on a
  // message.
  EXPECT_EQ(messages.text(), "");
}

TEST(ImageObject, FormatNames) {
  struct Case { int32_t code; const char* name; };
  // The codes have a gap between 10 and 20, so 11 and 21 test one past each end of the known ones.
  const Case cases[] = {{0, "IMG_UNDEFINED"},   {1, "IMG_RGBA8PIX"}, {2, "IMG_RGBA8RUN"},
                        {3, "IMG_INDEXPIX"},    {4, "IMG_INDEXPIXMAP"}, {5, "IMG_INDEXRUN"},
                        {6, "IMG_INDEXRUNMAP"}, {7, "IMG_COLORMAP"}, {8, "IMG_MIPMAP"},
                        {9, "IMG_1DBYTE"},      {10, "IMG_1DRGBA8"}, {20, "IMG_TXTRONLY"},
                        {-1, "FORMAT UNKNOWN"}, {11, "FORMAT UNKNOWN"}, {21, "FORMAT UNKNOWN"}};
  for (const Case& c : cases) EXPECT_STREQ(putAscFormat(c.code), c.name) << c.code;
}

TEST(ImageObject, TitleImage) {
  Ref<Image> image(newImage(IMAGE_KIND_KEX));
  titleImage(image.get(), "polyscan", "V3.27", "");
  EXPECT_STREQ(image->title, "Tavelle V3.27 -- polyscan output");
  // A null title and an empty one both select the default text, and a second call replaces the
  // first title.
  titleImage(image.get(), "snapwin", "V3.20", nullptr);
  EXPECT_STREQ(image->title, "Tavelle V3.20 -- snapwin output");
  std::string longTitle(200, 'x');
  // Index 126 is the last character that survives the cut to 127, so the marker shows that the cut
  // comes neither earlier nor later.
  longTitle[126] = 'y';
  titleImage(image.get(), "polyscan", "V3.27", longTitle.c_str());
  EXPECT_EQ(std::string(image->title), longTitle.substr(0, 127));
}

TEST(CompactSbrun, MergesNeighboursOfEqualColour) {
  const Bytes red = kRed, blue = kBlue;
  const Bytes nearRed = rgba(255, 0, 0, 254);
  struct Case {
    std::vector<SbRun> in, want;
    const char* why;
  };
  // In the last case 30000 + 30000 = 60000 does not fit in 16 bits and wraps to 60000 - 65536 =
  // -5536.
  const Case cases[] = {
      {{sb(red, 3), sb(red, 2), sb(blue, 1), sb(red, 4)}, {sb(red, 5), sb(blue, 1), sb(red, 4)},
       "only neighbours merge"},
      {{sb(red, 3), sb(nearRed, 2)}, {sb(red, 3), sb(nearRed, 2)}, "all four channels must match"},
      {{sb(red, 7)}, {sb(red, 7)}, "a single run stays"},
      {{sb(blue, 1), sb(blue, 1), sb(blue, 1)}, {sb(blue, 3)}, "a whole row merges"},
      {{sb(red, 30000), sb(red, 30000)}, {sb(red, static_cast<int16_t>(60000 - 65536))},
       "counts add as 16-bit values"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::vector<SbRun> runs = c.in;
    // The count goes in as the number of runs given and comes back as the number left; the merge
    // happens in place, and entries past the new count are not looked at.
    int32_t count = static_cast<int32_t>(runs.size());
    compactsbrun(runs.data(), &count);
    ASSERT_EQ(count, static_cast<int32_t>(c.want.size()));
    for (int32_t i = 0; i < count; ++i) EXPECT_TRUE(runs[i] == c.want[i]) << i;
  }
}

TEST(ImageNullRtn, ReportsAndReadsAsSuccess) {
  CapturedMessages messages;
  Image image{};
  // Without a native kind behind it, the image has just the null slots, so each call below lands
  // in the same reporting function.
  initImage(&image);
  uint8_t px[4] = {};
  TbRun tb[1] = {};
  // The result is 0 although nothing was read and px is untouched; the message is the sole sign
  // that the slot is empty.
  EXPECT_EQ(image.mth->fstrm2rgba8(&image, 1, px), 0);
  EXPECT_EQ(image.mth->fstrm2tbrun(&image, 1, tb), 0);
  EXPECT_EQ(image.mth->openImage(&image, "x", 0), 0);
  EXPECT_EQ(image.mth->dumpImage(&image, stdout), 0);
  std::string line = "ImageNullRtn: Function not defined\n";
  EXPECT_EQ(messages.text(), line + line + line + line);
}

class ImageLibraries : public testing::Test {
 protected:
  // Done in the destructor so that it also happens after a failed ASSERT has left the test early.
  ~ImageLibraries() override { useImageLibrary(ImageLibrary::full); }
  CapturedMessages messages_;
};

TEST_F(ImageLibraries, FullNativeKindFillsEverySlot) {
  Ref<Image> image(newImage(IMAGE_KIND_KEX));
  const ImageMethods& m = *image->mth;
  EXPECT_EQ(m.openImage, KEXopenImage);
  EXPECT_EQ(m.pathOpenImage, KEXpathOpenImage);
  EXPECT_EQ(m.creatImage, KEXcreatImage);
  EXPECT_EQ(m.prepReadImage, KEXprepReadImage);
  EXPECT_EQ(m.prepWriteImage, KEXprepWriteImage);
  EXPECT_EQ(m.fstrm2rgba8, KEXfstrm2rgba8);
  EXPECT_EQ(m.fstrm2sbrun, KEXfstrm2sbrun);
  EXPECT_EQ(m.fstrm2tbrun, KEXfstrm2tbrun);
  EXPECT_EQ(m.rgba82fstrm, KEXrgba82fstrm);
  EXPECT_EQ(m.sbrun2fstrm, KEXsbrun2fstrm);
  EXPECT_EQ(m.tbrun2fstrm, KEXtbrun2fstrm);
  EXPECT_EQ(m.chagImage, KEXchagImage);
  EXPECT_EQ(m.dumpImage, KEXdumpImage);
}

TEST_F(ImageLibraries, RendererKindWritesSbrunsOnly) {
  useImageLibrary(ImageLibrary::renderer);
  Ref<Image> image(newImage(IMAGE_KIND_KEX));
  const ImageMethods& m = *image->mth;
  EXPECT_EQ(m.openImage, KEXopenImage);
  EXPECT_EQ(m.creatImage, KEXcreatImage);
  EXPECT_EQ(m.prepWriteImage, KEXprepWriteImage);
  EXPECT_EQ(m.sbrun2fstrm, KEXsbrun2fstrm);
  EXPECT_EQ(m.fstrm2rgba8, kImageNullMethods.fstrm2rgba8);
  EXPECT_EQ(m.rgba82fstrm, kImageNullMethods.rgba82fstrm);
  EXPECT_EQ(m.dumpImage, kImageNullMethods.dumpImage);
  // The other image kind is absent from this library, and asking for it gives null.
  EXPECT_EQ(newImage(IMAGE_KIND_PIX), nullptr);

  // Its messages name no format.
  std::string path = messages_.dir().file("pix.6tv");
  Ref<Image> created = createdImage(path, IMG_RGBA8PIX, 2, 1);
  ASSERT_TRUE(created);
  TbRun tb{1, 0};
  // Called by name, which bypasses the table. In the full library the same refusal names the
  // format between the quotes.
  EXPECT_EQ(KEXtbrun2fstrm(created.get(), 1, &tb), -1);
  EXPECT_EQ(messages_.text(), "KEXtbrun2fstrm: Unsupported image format ''\n");
}

}  // namespace
