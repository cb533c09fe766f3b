// The pixel methods: stored items byte by byte, round trips through every
// stored format, and damaged pixel data.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "image/kex_image.h"
#include "tests/image/image_test_support.h"

namespace {

// Drives the pixel methods through the image's method table, on small files in a temporary
// directory, and compares the results with bytes worked out by hand. A write goes through
// createdImage, prepWriteImage and one call per row, and the image is released before its bytes
// are read back. A read goes through openedImage, prepReadImage and one call per row; another
// prepReadImage returns to the first row, so one image can be read in two forms. The captured
// messages supply the directory as well as the error text that the damaged files must produce.
class KexCodec : public testing::Test {
 protected:
  std::string file(const char* name) const { return messages_.dir().file(name); }
  // The default skips the 1024-byte header; files with a colour map pass 0xC00, which is 0x400
  // plus the map's 2048 bytes. The file must hold at least that many bytes, or the range would
  // start past its end.
  Bytes pixelData(const std::string& path, size_t at = 0x400) const {
    Bytes f = readBytes(path);
    return Bytes(f.begin() + static_cast<long>(at), f.end());
  }
  CapturedMessages messages_;
};

// A 7 x 3 picture with runs, a lone pixel and alpha that alone differs.
const Bytes kGreen = rgba(0, 255, 0, 255);
const Bytes kSeeThrough = rgba(255, 0, 0, 128);
// The rows give 4, 1 and 7 runs. The last is the worst case for a run format, with as many runs as
// pixels.
const std::vector<Bytes> kPicture = {
    row({kRed, kRed, kRed, kBlue, kRed, kSeeThrough, kSeeThrough}),
    row({kGreen, kGreen, kGreen, kGreen, kGreen, kGreen, kGreen}),
    row({kBlue, kRed, kBlue, kRed, kBlue, kRed, kBlue}),
};

// A second, simple run encoder that serves as the yardstick for the library's. The pixel data must
// be a whole number of 4-byte pixels.
std::vector<SbRun> runsOf(const Bytes& pixels) {
  std::vector<SbRun> runs;
  for (size_t i = 0; i < pixels.size(); i += 4) {
    Bytes p(pixels.begin() + static_cast<long>(i), pixels.begin() + static_cast<long>(i) + 4);
    // Borrowing the last run's own count makes the comparison depend on the four colour channels
    // alone.
    if (!runs.empty() && runs.back() == sb(p, runs.back().count)) {
      ++runs.back().count;
    } else {
      runs.push_back(sb(p, 1));
    }
  }
  return runs;
}

// Undoes runsOf, so that runs can be compared by the pixels they stand for. A run with a count of
// zero or less adds nothing.
Bytes expand(const SbRun* runs, int count) {
  Bytes out;
  for (int i = 0; i < count; ++i)
    for (int k = 0; k < runs[i].count; ++k) append(out, rgba(runs[i].r, runs[i].g, runs[i].b, runs[i].a));
  return out;
}

TEST_F(KexCodec, SixByteRunItems) {
  struct Case {
    Bytes pixels;
    Bytes items;
    const char* why;
  };
  Bytes wide;
  // 300 is 0x012C, too large for one byte, so the stored count 2c 01 shows both its width and its
  // byte order.
  for (int i = 0; i < 300; ++i) append(wide, kBlue);
  // A stored item is r, g, b, a and a 16-bit count, six bytes in all.
  const Case cases[] = {
      {row({kRed, kRed, kRed, kBlue}), {0xff, 0, 0, 0xff, 3, 0, 0, 0, 0xff, 0xff, 1, 0}, "two runs"},
      {wide, {0, 0, 0xff, 0xff, 0x2c, 0x01}, "count low byte first"},
      {row({kRed, kSeeThrough}), {0xff, 0, 0, 0xff, 1, 0, 0xff, 0, 0, 128, 1, 0}, "alpha counts"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::string path = file("runs.6tv");
    int32_t n = static_cast<int32_t>(c.pixels.size() / 4);
    {
      // The width is the number of pixels, so each case is exactly one row; the same path is
      // created anew for every case.
      Ref<Image> image = createdImage(path, IMG_RGBA8RUN, n, 1);
      ASSERT_TRUE(image);
      ASSERT_EQ(image->mth->prepWriteImage(image.get(), 0), 0);
      ASSERT_EQ(image->mth->rgba82fstrm(image.get(), n, c.pixels.data()), 0);
    }
    EXPECT_EQ(pixelData(path), c.items);
  }
}

TEST_F(KexCodec, IndexRunValueInBothByteOrders) {
  for (bool swapped : {false, true}) {
    SCOPED_TRACE(swapped ? "swapped" : "little-endian");
    Bytes bytes = headerBytes(KEXIMG_2RUNMAP, 3, 1, swapped);
    // The map has 512 entries of 4 bytes.
    Bytes map(2048, 0);
    // Entry 5 is r g b a = 10 20 30 40; a swapped file holds it reversed.
    Bytes entry = swapped ? Bytes{40, 30, 20, 10} : Bytes{10, 20, 30, 40};
    // Entry 5 starts at byte 4 * 5 = 20.
    std::copy(entry.begin(), entry.end(), map.begin() + 20);
    append(bytes, map);
    // The 16-bit item is 0x0605: the upper 7 bits hold the count, 0x0605 >> 9 = 3, and the lower 9
    // bits the index, 5. In a swapped file its two bytes change places.
    append(bytes, swapped ? Bytes{0x06, 0x05} : Bytes{0x05, 0x06});
    writeBytes(file("idx.6tv"), bytes);
    Ref<Image> image = openedImage(file("idx.6tv"));
    ASSERT_TRUE(image) << messages_.text();
    ASSERT_EQ(image->mth->prepReadImage(image.get(), 0), 0);
    TbRun tb[3];
    ASSERT_EQ(image->mth->fstrm2tbrun(image.get(), 3, tb), 1);
    EXPECT_EQ(tb[0].count, 3);
    EXPECT_EQ(tb[0].index, 5);
    // Back to the first pixel, as the read above has used up the single item.
    ASSERT_EQ(image->mth->prepReadImage(image.get(), 0), 0);
    uint8_t px[12];
    // The result is 1 for three pixels here, while the rgba formats in the round trip return the
    // pixel count, so it can't be taken as a number of pixels for every format.
    ASSERT_EQ(image->mth->fstrm2rgba8(image.get(), 3, px), 1);
    EXPECT_EQ(Bytes(px, px + 12), row({rgba(10, 20, 30, 40), rgba(10, 20, 30, 40), rgba(10, 20, 30, 40)}));
  }
}

TEST_F(KexCodec, WritingSbrunsMergesTheCallersRuns) {
  for (int compact : {1, 0}) {
    SCOPED_TRACE(compact ? "compact" : "as given");
    std::string path = file("pix.6tv");
    // Declared inside the loop because the writer may change the array, and the second pass needs
    // the original counts.
    SbRun runs[2] = {sb(kRed, 2), sb(kRed, 3)};
    {
      Ref<Image> image = createdImage(path, IMG_RGBA8PIX, 5, 1);
      ASSERT_TRUE(image);
      image->compact = compact;
      ASSERT_EQ(image->mth->prepWriteImage(image.get(), 0), 0);
      ASSERT_EQ(image->mth->sbrun2fstrm(image.get(), 2, runs), 0);
    }
    EXPECT_EQ(pixelData(path), row({kRed, kRed, kRed, kRed, kRed}));
    // With compact set the merge happens in the caller's own array, 2 + 3 = 5, so a caller must
    // not expect its runs back unchanged. The stored pixels are the same either way.
    EXPECT_EQ(runs[0].count, compact ? 5 : 2);
  }
}

TEST_F(KexCodec, OneColourFrameIsOneRunPerRow) {
  std::string path = file("frame.6tv");
  const int32_t width = 640, height = 4;
  {
    Ref<Image> image = createdImage(path, IMG_RGBA8RUN, width, height);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->mth->prepWriteImage(image.get(), 0), 0);
    for (int y = 0; y < height; ++y) {
      // The pieces of a row arrive separately; equal colours become one run.
      SbRun pieces[3] = {sb(kGreen, 100), sb(kGreen, 500), sb(kGreen, 40)};
      // The three pieces add up to 640 pixels. They are built afresh for each row because merging
      // alters the array in place.
      ASSERT_EQ(image->mth->sbrun2fstrm(image.get(), 3, pieces), 0);
    }
  }
  // 640 is 0x0280, stored low byte first as 80 02.
  Bytes item = {0, 255, 0, 255, 0x80, 0x02};
  Bytes want;
  for (int y = 0; y < height; ++y) append(want, item);
  EXPECT_EQ(pixelData(path), want);

  Ref<Image> image = openedImage(path);
  ASSERT_TRUE(image);
  ASSERT_EQ(image->mth->prepReadImage(image.get(), 0), 0);
  // One entry per pixel is the most a row can need, even though each row here comes back as a
  // single run.
  SbRun runs[width];
  for (int y = 0; y < height; ++y) {
    ASSERT_EQ(image->mth->fstrm2sbrun(image.get(), width, runs), 1) << y;
    EXPECT_TRUE(runs[0] == sb(kGreen, 640));
  }
}

// Writes kPicture through the rgba8 writer, reads it back both ways.
TEST_F(KexCodec, PictureRoundTripsThroughEveryRgbaFormat) {
  struct Case {
    int32_t format;
    int32_t stored;
    int32_t dataAt;
  };
  // Pairs the library's format code with the code expected in the file.
  const Case cases[] = {{IMG_RGBA8PIX, KEXIMG_RGBA8PIX, 0x400},
                        {IMG_RGBA8RUN, KEXIMG_6LHRUN, 0x400},
                        {IMG_1DRGBA8, KEXIMG_ONEDRGBA8, 0x400},
                        {IMG_MIPMAP, KEXIMG_MIPMAP, 0x484},
                        {IMG_TXTRONLY, KEXIMG_MIPMAP_R_TXTR_ONLY, 0x484}};
  for (const Case& c : cases) {
    SCOPED_TRACE(putAscFormat(c.format));
    std::string path = file("trip.6tv");
    {
      Ref<Image> image = createdImage(path, c.format, 7, 3);
      ASSERT_TRUE(image);
      ASSERT_EQ(image->mth->prepWriteImage(image.get(), 0), 0);
      for (const Bytes& r : kPicture) ASSERT_EQ(image->mth->rgba82fstrm(image.get(), 7, r.data()), 0);
    }
    Ref<Image> image = openedImage(path);
    ASSERT_TRUE(image) << messages_.text();
    EXPECT_EQ(image->format, c.format);
    // Checked apart from the library format because two stored codes can map to one library code,
    // as RGBA8PIX and TXRMAP do.
    EXPECT_EQ(kexStored(asKEX(image.get())), c.stored);
    ASSERT_EQ(image->mth->prepReadImage(image.get(), 0), 0);
    // The reading image was given no size, so 7 by 3 must have come from the file.
    ASSERT_EQ(image->xres, 7);
    ASSERT_EQ(image->yres, 3);
    uint8_t px[28];
    for (const Bytes& r : kPicture) {
      ASSERT_EQ(image->mth->fstrm2rgba8(image.get(), 7, px), 7);
      EXPECT_EQ(Bytes(px, px + 28), r);
    }
    // Starts again at the first row, this time to fetch the same picture as runs.
    ASSERT_EQ(image->mth->prepReadImage(image.get(), 0), 0);
    SbRun runs[7];
    for (const Bytes& r : kPicture) {
      int got = image->mth->fstrm2sbrun(image.get(), 7, runs);
      // Formats stored pixel by pixel must give the same number of runs as the run format, so the
      // reader has to merge equal neighbours itself.
      ASSERT_EQ(got, static_cast<int>(runsOf(r).size()));
      EXPECT_EQ(expand(runs, got), r);
    }
    EXPECT_EQ(messages_.text(), "");
  }
}

// The sbrun writer leaves the same bytes as the rgba8 writer.
TEST_F(KexCodec, SbrunAndRgbaWritersAgree) {
  for (int32_t format : {IMG_RGBA8PIX, IMG_RGBA8RUN, IMG_COLORMAP}) {
    SCOPED_TRACE(putAscFormat(format));
    Bytes files[2];
    for (int how = 0; how < 2; ++how) {
      std::string path = file("agree.6tv");
      {
        Ref<Image> image = createdImage(path, format, 7, 3);
        ASSERT_TRUE(image);
        // The whole files are compared, header included, and a clock tick between the two passes
        // would otherwise make the dates differ. It is set before prepWriteImage, like the other
        // header values.
        std::snprintf(image->date, sizeof image->date, "%s", "Jan  1 00:00:00 2000");
        ASSERT_EQ(image->mth->prepWriteImage(image.get(), 0), 0);
        for (const Bytes& r : kPicture) {
          // Rebuilt for each row, as the sbrun writer may merge within the array it is given.
          std::vector<SbRun> runs = runsOf(r);
          int result = how == 0 ? image->mth->rgba82fstrm(image.get(), 7, r.data())
                                : image->mth->sbrun2fstrm(image.get(), int32_t(runs.size()), runs.data());
          ASSERT_EQ(result, 0);
        }
      }
      files[how] = readBytes(path);
    }
    EXPECT_EQ(files[0], files[1]);
  }
}

TEST_F(KexCodec, IndexRunsRoundTrip) {
  std::string path = file("tb.6tv");
  // Each run is a count and an index. The values reach the limits of the packed item: index 511
  // fills its 9 bits and count 127 its 7 bits.
  const TbRun rows[2][3] = {{{3, 0}, {1, 511}, {2, 7}}, {{127, 300}, {0, 0}, {0, 0}}};
  const int counts[2] = {3, 1};
  {
    Ref<Image> image = createdImage(path, IMG_INDEXRUNMAP, 6, 2);
    ASSERT_TRUE(image);
    uint8_t* map = asKEX(image.get())->cmap;
    // Entry i gets r = i & 255, g = i >> 8, b = 0 and a = 255, so each entry has its own colour;
    // entry 511 becomes 255, 1, 0, 255. Blue relies on a fresh map being zero.
    for (int i = 0; i < kKexCMapEntries; ++i) {
      map[4 * i] = uint8_t(i);
      map[4 * i + 1] = uint8_t(i >> 8);
      map[4 * i + 3] = 255;
    }
    // The map is filled before this call because it lies ahead of the pixels in the file.
    ASSERT_EQ(image->mth->prepWriteImage(image.get(), 0), 0);
    for (int y = 0; y < 2; ++y) ASSERT_EQ(image->mth->tbrun2fstrm(image.get(), counts[y], rows[y]), 0);
  }
  // Worked out as count << 9 | index: {1, 511} is 0x03FF, stored ff 03, and {127, 300} is 0xFE00 +
  // 0x012C = 0xFF2C, stored 2c ff.
  EXPECT_EQ(pixelData(path, 0xC00), (Bytes{0x00, 0x06, 0xff, 0x03, 0x07, 0x04, 0x2c, 0xff}));
  Ref<Image> image = openedImage(path);
  ASSERT_TRUE(image) << messages_.text();
  ASSERT_EQ(image->mth->prepReadImage(image.get(), 0), 0);
  TbRun tb[6];
  ASSERT_EQ(image->mth->fstrm2tbrun(image.get(), 6, tb), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(tb[i].count, rows[0][i].count);
    EXPECT_EQ(tb[i].index, rows[0][i].index);
  }
  // Asks for 127 pixels although the image is 6 wide, since that is what the row holds. The
  // six-entry buffer is enough because they form a single run.
  ASSERT_EQ(image->mth->fstrm2tbrun(image.get(), 127, tb), 1);
  EXPECT_EQ(tb[0].index, 300);
  ASSERT_EQ(image->mth->prepReadImage(image.get(), 0), 0);
  SbRun runs[6];
  // Reading as sbruns looks each index up in the map that was stored with the file.
  ASSERT_EQ(image->mth->fstrm2sbrun(image.get(), 6, runs), 3);
  EXPECT_TRUE(runs[1] == (SbRun{255, 1, 0, 255, 1})) << "entry 511";
}

TEST_F(KexCodec, StoredFormatsWithoutWriters) {
  struct Case {
    int16_t format;
    Bytes data;
    Bytes pixels;
    std::vector<SbRun> runs;
  };
  // The one-byte format repeats its value in all four channels, so a stored 2 reads as 2, 2, 2, 2.
  // The texture map format stores plain rgba pixels.
  const Case cases[] = {
      {KEXIMG_ONEDBYTE, {1, 1, 2, 3, 3}, row({rgba(1, 1, 1, 1), rgba(1, 1, 1, 1), rgba(2, 2, 2, 2),
                                              rgba(3, 3, 3, 3), rgba(3, 3, 3, 3)}),
       {sb(rgba(1, 1, 1, 1), 2), sb(rgba(2, 2, 2, 2), 1), sb(rgba(3, 3, 3, 3), 2)}},
      {KEXIMG_TXRMAP, row({kRed, kRed, kBlue, kBlue, kBlue}), row({kRed, kRed, kBlue, kBlue, kBlue}),
       {sb(kRed, 2), sb(kBlue, 3)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(KEXputAscFormat(c.format));
    // These files are put together by hand.
    Bytes bytes = headerBytes(c.format, 5, 1);
    append(bytes, c.data);
    writeBytes(file("table.6tv"), bytes);
    Ref<Image> image = openedImage(file("table.6tv"));
    ASSERT_TRUE(image) << messages_.text();
    ASSERT_EQ(image->mth->prepReadImage(image.get(), 0), 0);
    uint8_t px[20];
    ASSERT_EQ(image->mth->fstrm2rgba8(image.get(), 5, px), 5);
    EXPECT_EQ(Bytes(px, px + 20), c.pixels);
    ASSERT_EQ(image->mth->prepReadImage(image.get(), 0), 0);
    SbRun runs[5];
    // The pixels are stored one by one, so these runs are formed while reading.
    ASSERT_EQ(image->mth->fstrm2sbrun(image.get(), 5, runs), int(c.runs.size()));
    for (size_t i = 0; i < c.runs.size(); ++i) EXPECT_TRUE(runs[i] == c.runs[i]) << i;
  }
}

TEST_F(KexCodec, UnsupportedCombinations) {
  std::string path = file("pix.6tv");
  Ref<Image> image = createdImage(path, IMG_RGBA8PIX, 1, 1);
  ASSERT_TRUE(image);
  ASSERT_EQ(image->mth->prepWriteImage(image.get(), 0), 0);
  TbRun tb{1, 0};
  uint8_t px[4] = {};
  EXPECT_EQ(image->mth->tbrun2fstrm(image.get(), 1, &tb), -1);
  // The image is open for writing, yet the complaint is about the format: this method tests the
  // format before the mode. The next call, whose format is supported, reports the mode.
  EXPECT_EQ(image->mth->fstrm2tbrun(image.get(), 1, &tb), -1);
  EXPECT_EQ(image->mth->fstrm2rgba8(image.get(), 1, px), -1);
  EXPECT_EQ(messages_.text(),
            "KEXtbrun2fstrm: Unsupported image format 'KEXIMG_RGBA8PIX'\n"
            "KEXfstrm2tbrun: Unsupported image format 'KEXIMG_RGBA8PIX'\n"
            "KEXfstrm2rgba8: Error image '" + path + "' is not open for reading\n");

  Ref<Image> mip = createdImage(file("mip.6tv"), IMG_MIPMAP, 1, 1);
  ASSERT_TRUE(mip);
  ASSERT_EQ(mip->mth->prepWriteImage(mip.get(), 0), 0);
  SbRun run = sb(kRed, 1);
  // This writer signals an unsupported format with 1, not with the -1 of the calls above, so
  // callers should test for nonzero.
  EXPECT_EQ(mip->mth->sbrun2fstrm(mip.get(), 1, &run), 1);
  // Searched for rather than compared, because the log still holds the earlier messages.
  EXPECT_NE(messages_.text().find("KEXsbrun2fstrm: Unsupported image format 'KEXIMG_MIPMAP'\n"),
            std::string::npos);
}

TEST_F(KexCodec, DamagedPixelData) {
  struct Case {
    int16_t format;
    Bytes data;
    int32_t n;
    std::string message;
    const char* why;
  };
  // The six-byte case is one whole pixel and half of the next, which adds a message from the fill
  // itself. The runs of 9 and 0xffff go beyond the 4 pixels asked for; the run of 2 leaves 2
  // pixels without data.
  const Case cases[] = {
      {KEXIMG_RGBA8PIX, row({kRed, kRed}), 3, "KEXfstrm2rgba8: Error in file read\n", "row cut short"},
      {KEXIMG_RGBA8PIX, {1, 2, 3, 4, 5, 6}, 2,
       "fileFill: extra bytes at EOF\nKEXfstrm2rgba8: Error in file read\n", "file ends inside a pixel"},
      {KEXIMG_6LHRUN, {1, 2, 3, 4, 9, 0}, 4,
       "KEXfstrm2rgba8: Error run longer than the pixels asked for\n", "run beyond the row"},
      {KEXIMG_6LHRUN, {1, 2, 3, 4, 0xff, 0xff}, 4,
       "KEXfstrm2rgba8: Error run longer than the pixels asked for\n", "the longest run"},
      {KEXIMG_6LHRUN, {1, 2, 3, 4, 2, 0}, 4, "KEXfstrm2rgba8: Error in file read\n", "runs end early"},
      {KEXIMG_ONEDBYTE, {}, 1, "KEXfstrm2rgba8: Error in file read\n", "no data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Bytes bytes = headerBytes(c.format, int16_t(c.n), 1);
    append(bytes, c.data);
    writeBytes(file("bad.6tv"), bytes);
    // Clears the log so that each case is compared with its own messages alone.
    std::remove(file("messages.log").c_str());
    Ref<Image> image = openedImage(file("bad.6tv"));
    // Opening succeeds since the header is sound; the damage shows up when pixels are read.
    ASSERT_TRUE(image);
    ASSERT_EQ(image->mth->prepReadImage(image.get(), 0), 0);
    std::vector<uint8_t> px(4 * size_t(c.n));  // exactly one row: ASan sees any overrun
    EXPECT_EQ(image->mth->fstrm2rgba8(image.get(), c.n, px.data()), -1);
    EXPECT_EQ(messages_.text(), c.message);
  }
}

TEST_F(KexCodec, DamagedRunsNeverOverrunTheCallersBuffer) {
  // Index runs of 127 pixels into a 4-pixel row, and empty runs that would
  // otherwise each make a run of their own.
  Bytes bytes = headerBytes(KEXIMG_2RUNMAP, 4, 2);
  append(bytes, Bytes(2048, 0));
  // The items 0x0000 to 0x0003 have count 0 with indexes 0 to 3, and 0x0800 is 4 << 9, a run of 4
  // with index 0.
  append(bytes, {0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x00, 0x08});  // 4 empty, 1 of 4
  // 0xFE01 is 127 << 9 | 1, far more than the 4 pixels of the second row.
  append(bytes, {0x01, 0xfe});                                              // 127 pixels
  writeBytes(file("bad.6tv"), bytes);
  Ref<Image> image = openedImage(file("bad.6tv"));
  ASSERT_TRUE(image);
  ASSERT_EQ(image->mth->prepReadImage(image.get(), 0), 0);
  std::vector<SbRun> runs(4);
  // The four empty runs are dropped, so the row is one run. If each took an entry, the fifth item
  // would land past the end of the buffer.
  EXPECT_EQ(image->mth->fstrm2sbrun(image.get(), 4, runs.data()), 1);
  EXPECT_EQ(runs[0].count, 4);
  std::vector<TbRun> tb(4);
  // Continues with the second row, where the run of 127 is refused instead of being cut to fit.
  EXPECT_EQ(image->mth->fstrm2tbrun(image.get(), 4, tb.data()), -1);
  EXPECT_EQ(messages_.text(), "KEXfstrm2tbrun: Error run longer than the pixels asked for\n");
}

TEST_F(KexCodec, ColourMapRowsWrittenSwappedWhenTheFileIs) {
  std::string path = file("cm.6tv");
  {
    Ref<Image> image = createdImage(path, IMG_COLORMAP, 1, 1);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->mth->prepWriteImage(image.get(), 0), 0);
    // Set after prepWriteImage, so the preparation still runs in the normal byte order.
    image->swapped = 1;  // only a file read in the other order carries this
    uint8_t px[4] = {1, 2, 3, 4};
    ASSERT_EQ(image->mth->rgba82fstrm(image.get(), 1, px), 0);
    // The row is pushed out while the flag is still set, and the flag is cleared before the image
    // is released, which confines the swapped order to the pixel row.
    KEXflushImage(asKEX(image.get()));
    image->swapped = 0;
  }
  // The pixel is reversed as one 32-bit value, so r, g, b, a comes out as a, b, g, r.
  EXPECT_EQ(pixelData(path, 0xC00), (Bytes{4, 3, 2, 1}));
}

}  // namespace
