// Preparing levels for reading and writing: level rules, mip tables, colour
// maps in the file and in a file of their own, and what release writes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "image/kex_image.h"
#include "tests/image/image_test_support.h"

namespace {

// Builds small image files byte by byte, opens them through the library and checks the prepared
// size, the pixels and the logged messages; the write tests go the other way and check the bytes
// the library leaves on disk. Test files and message log share the directory owned by messages_.
// An image is opened or created, then prepared for a level, and only then are pixels moved. Part
// of the output is written at release, so write tests drop the image in an inner block, or finish
// it, before reading the file back. Tests that loop over cases remove the log between cases
// because messages accumulate.
class KexPrep : public testing::Test {
 protected:
  std::string file(const char* name) const { return messages_.dir().file(name); }
  CapturedMessages messages_;
};

// A colour map of n entries (r = i, g = 2i, b = 255 - i, a = 255) after a header.
Bytes cmapBytes(int n) {
  Bytes map;
  // The casts wrap modulo 256, so long maps repeat: entry 300 is (44, 88, 211, 255), and entry 256
  // equals entry 0. Green already wraps at entry 128.
  for (int i = 0; i < n; ++i) append(map, rgba(uint8_t(i), uint8_t(2 * i), uint8_t(255 - i), 255));
  return map;
}

TEST_F(KexPrep, ReadLevelRules) {
  struct Case {
    int16_t format;
    int32_t level;
    bool ok;
    int32_t xres, yres;
    const char* why;
  };
  // Refused rows carry 0, 0 as sizes, which are not compared. The accepted mip map row does expect
  // 0 x 0: its size comes from the zeroed level table, not from the 4 x 3 in the header.
  const Case cases[] = {
      {KEXIMG_RGBA8PIX, 0, true, 4, 3, "level 0 of a picture"},
      {KEXIMG_RGBA8PIX, 1, false, 0, 0, "a picture has one level"},
      {KEXIMG_RGBA8PIX, -1, false, 0, 0, "only index runs have level -1"},
      {KEXIMG_6LHRUN, 0, true, 4, 3, "runs"},
      {KEXIMG_2RUNMAP, 0, true, 4, 3, "index runs with their map"},
      {KEXIMG_2RUNMAP, -1, true, 1, 512, "the map as an image"},
      {KEXIMG_2RUNMAP, 1, false, 0, 0, "no level 1"},
      {KEXIMG_COLORMAP, 0, true, 1, 512, "a colour map"},
      {KEXIMG_COLORMAP, -1, false, 0, 0, "a colour map has only level 0"},
      {KEXIMG_MIPMAP, 0, true, 0, 0, "a mip map without levels"},
      {KEXIMG_MIPMAP, 1, false, 0, 0, "beyond the level count"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Bytes bytes = headerBytes(c.format, 4, 3);
    // Every format gets the same body, table bytes and then map bytes. A colour map image
    // therefore starts its map inside the zeroed table, but still finds the 2048 bytes that 512
    // entries need.
    append(bytes, Bytes(kMipTableBytes, 0));  // zero level count for the mip map
    append(bytes, cmapBytes(512));
    writeBytes(file("levels.6tv"), bytes);
    // Removed before the open, so the exact comparisons below also cover messages from opening,
    // and nothing from the previous case is left in the text.
    std::remove(file("messages.log").c_str());
    Ref<Image> image = openedImage(file("levels.6tv"));
    ASSERT_TRUE(image) << messages_.text();
    int got = image->mth->prepReadImage(image.get(), c.level);
    // Checked for both outcomes: a refused level is still recorded in the image.
    EXPECT_EQ(image->level, c.level);
    if (c.ok) {
      EXPECT_EQ(got, 0);
      EXPECT_EQ(image->xres, c.xres);
      EXPECT_EQ(image->yres, c.yres);
      EXPECT_EQ(messages_.text(), "");
    } else {
      EXPECT_EQ(got, 1);
      EXPECT_EQ(messages_.text(),
                "KEXprepReadImage: Illegal level selection (" + std::to_string(c.level) + ")\n");
    }
  }
}

TEST_F(KexPrep, LevelMinusOneTurnsIndexRunsIntoAColourMap) {
  // The header says 6 x 1, the size of the index picture. Level -1 must replace it with 1 x 512,
  // one row for each map entry.
  Bytes bytes = headerBytes(KEXIMG_2RUNMAP, 6, 1);
  append(bytes, cmapBytes(512));
  // Each run is two bytes. Taken as a little-endian number, 0x0605 is 3 * 512 + 5: the count
  // stands above the nine bits that select one of 512 entries.
  append(bytes, {0x05, 0x06});  // 3 pixels of entry 5, then 3 of entry 7
  append(bytes, {0x07, 0x06});
  writeBytes(file("map.6tv"), bytes);
  Ref<Image> image = openedImage(file("map.6tv"));
  ASSERT_TRUE(image);
  ASSERT_EQ(image->mth->prepReadImage(image.get(), -1), 0);
  // Preparing level -1 changes the stored format the image reports, so later reads deliver map
  // entries instead of expanding runs.
  EXPECT_EQ(kexStored(asKEX(image.get())), KEXIMG_COLORMAP);
  EXPECT_EQ(image->xres, 1);
  EXPECT_EQ(image->yres, 512);
  uint8_t px[4];
  for (int i = 0; i < 3; ++i) {
    // A row is one pixel wide, so each call must yield the next map entry. Had the runs been read
    // instead, the first pixel would be entry 5, not entry 0.
    ASSERT_EQ(image->mth->fstrm2rgba8(image.get(), 1, px), 1);
    EXPECT_EQ(Bytes(px, px + 4), rgba(uint8_t(i), uint8_t(2 * i), uint8_t(255 - i), 255));
  }
}

TEST_F(KexPrep, RereadingALevelStartsAgain) {
  Bytes bytes = headerBytes(KEXIMG_RGBA8PIX, 2, 1);
  append(bytes, row({kRed, kBlue}));
  writeBytes(file("again.6tv"), bytes);
  Ref<Image> image = openedImage(file("again.6tv"));
  ASSERT_TRUE(image);
  // The first pass stops half-way, leaving a pixel read ahead.
  uint8_t px[8];
  ASSERT_EQ(image->mth->prepReadImage(image.get(), 0), 0);
  ASSERT_EQ(image->mth->fstrm2rgba8(image.get(), 1, px), 1);
  // Preparing again must both go back to the first pixel and drop the one read ahead. If the
  // leftover pixel survived, the two-pixel read below would begin with blue instead of red.
  ASSERT_EQ(image->mth->prepReadImage(image.get(), 0), 0);
  ASSERT_EQ(image->mth->fstrm2rgba8(image.get(), 2, px), 2) << messages_.text();
  EXPECT_EQ(Bytes(px, px + 8), row({kRed, kBlue}));
}

TEST_F(KexPrep, ColourMapFileSizes) {
  struct Case {
    size_t mapBytes;
    bool ok;
    int32_t cmapLen;
    const char* why;
  };
  // An entry takes four bytes, so 1001 bytes give 250 entries with one byte left over, and 4096
  // bytes hold 1024 entries of which 512 count.
  const Case cases[] = {
      {2048, true, 512, "a whole map"},
      {1000, true, 250, "a short map"},
      {1001, true, 250, "a part entry is dropped"},
      {4096, true, 512, "at most 512 entries are read"},
      {0, false, 0, "no map at all"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Bytes bytes = headerBytes(KEXIMG_COLORMAP, 0, 0);
    Bytes map = cmapBytes(1024);
    map.resize(c.mapBytes);
    append(bytes, map);
    writeBytes(file("cmap.6tv"), bytes);
    std::remove(file("messages.log").c_str());
    Ref<Image> image(newImage(IMAGE_KIND_KEX));
    // Opening already reads the map, so an empty one fails here and not at prepare. The direct
    // call gives the return value, where openedImage would only give a null reference.
    int got = KEXopenImage(image.get(), file("cmap.6tv").c_str(), 0);
    if (!c.ok) {
      EXPECT_EQ(got, 1);
      EXPECT_EQ(messages_.text(), "KEXgetCMap: Error reading colormap\n");
      continue;
    }
    ASSERT_EQ(got, 0) << messages_.text();
    EXPECT_EQ(asKEX(image.get())->cmapLen, c.cmapLen);
    ASSERT_EQ(image->mth->prepReadImage(image.get(), 0), 0);
    EXPECT_EQ(image->xres, 1);
    EXPECT_EQ(image->yres, c.cmapLen);
    // Every row is read, then the map has ended.
    uint8_t px[4];
    for (int i = 0; i < c.cmapLen; ++i) ASSERT_EQ(image->mth->fstrm2rgba8(image.get(), 1, px), 1) << i;
    // The end is set by cmapLen, not by the file: in the 4096-byte case 512 more entries follow on
    // disk, yet the read after row 511 fails.
    EXPECT_EQ(image->mth->fstrm2rgba8(image.get(), 1, px), -1);
    EXPECT_EQ(messages_.text(), "KEXfstrm2rgba8: Error in file read\n");
  }
}

TEST_F(KexPrep, SwappedColourMapEntriesAreReversed) {
  Bytes bytes = headerBytes(KEXIMG_COLORMAP, 0, 0, /*swapped=*/true);
  // In a swapped file an entry is reversed as one four-byte number, so the bytes 44 33 22 11 must
  // arrive in memory as 11 22 33 44.
  append(bytes, {0x44, 0x33, 0x22, 0x11});
  writeBytes(file("swapmap.6tv"), bytes);
  Ref<Image> image = openedImage(file("swapmap.6tv"));
  ASSERT_TRUE(image) << messages_.text();
  EXPECT_EQ(asKEX(image.get())->cmapLen, 1);
  EXPECT_EQ(Bytes(asKEX(image.get())->cmap, asKEX(image.get())->cmap + 4), (Bytes{0x11, 0x22, 0x33, 0x44}));
}

// Index runs whose map lives in another file named by the header.
class SeparateMap : public KexPrep {
 protected:
  void writeRunsFile(const std::string& mapName) {
    Bytes bytes = headerBytes(KEXIMG_2RUN, 4, 1);
    // putText adds no terminator; the zeroed header supplies it. An empty name leaves the field
    // all zeros, which is the "no name" case.
    ByteWriter{bytes}.putText(0x0BE, mapName);
    append(bytes, {0x01, 0x04, 0x02, 0x04});  // 2 pixels of entry 1, 2 of entry 2
    writeBytes(file("runs.6tv"), bytes);
  }
  // Returns the open's own result, 0 or 1, since the map file is loaded during opening and its
  // failures show up there.
  int openRuns() { return KEXopenImage(image_.get(), file("runs.6tv").c_str(), 0); }
  Ref<Image> image_{newImage(IMAGE_KIND_KEX)};
};

TEST_F(SeparateMap, ColoursComeFromTheMapFile) {
  Bytes map = headerBytes(KEXIMG_COLORMAP, 0, 0);
  append(map, cmapBytes(3));
  writeBytes(file("pal.6tv"), map);
  writeRunsFile(file("pal.6tv"));
  ASSERT_EQ(openRuns(), 0) << messages_.text();
  EXPECT_EQ(asKEX(image_.get())->cmapLen, 3);
  ASSERT_EQ(image_->mth->prepReadImage(image_.get(), 0), 0);
  uint8_t px[16];
  // For runs the return value counts the runs used, not the pixels: asking for 4 pixels returns 2,
  // although all 16 bytes of px are filled.
  ASSERT_EQ(image_->mth->fstrm2rgba8(image_.get(), 4, px), 2) << "two runs taken";
  EXPECT_EQ(Bytes(px, px + 16), row({rgba(1, 2, 254, 255), rgba(1, 2, 254, 255), rgba(2, 4, 253, 255),
                                     rgba(2, 4, 253, 255)}));
}

TEST_F(SeparateMap, Failures) {
  Bytes notAMap = headerBytes(KEXIMG_6LHRUN, 1, 1);
  append(notAMap, {1, 2, 3, 4, 1, 0});
  writeBytes(file("runs11.6tv"), notAMap);
  // A map file that names another map, which could name the first again.
  Bytes chained = headerBytes(KEXIMG_2RUN, 1, 1);
  // The chain is runs.6tv to chained.6tv and back to runs.6tv. Following it would never end, so a
  // map file that needs a map of its own has to be refused at the first step.
  ByteWriter{chained}.putText(0x0BE, file("runs.6tv"));
  append(chained, {0x00, 0x02});
  writeBytes(file("chained.6tv"), chained);

  struct Case {
    std::string mapName;
    std::string message;
    const char* why;
  };
  const Case cases[] = {
      {"", "KEXgetCMap: no colormap for file\n", "no name"},
      {file("none.6tv"),
       "KEXopenImage: Error opening '" + file("none.6tv") + "'\nKEXgetCMap: error opening colormap\n",
       "missing file"},
      // The library code of 6-byte runs (2) passes through the stored-code names.
      {file("runs11.6tv"), "KEXgetCMap: error in colormap format 'KEXIMG_RGBA8PIX'\n", "not a map"},
      {file("chained.6tv"),
       "KEXgetCMap: colormap file '" + file("chained.6tv") +
           "' names another colormap\nKEXgetCMap: error opening colormap\n",
       "a chain of maps"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    writeRunsFile(c.mapName);
    std::remove(file("messages.log").c_str());
    // A new image for each case keeps a failed open from affecting the next one.
    image_ = Ref<Image>(newImage(IMAGE_KIND_KEX));
    EXPECT_EQ(openRuns(), 1);
    EXPECT_EQ(messages_.text(), c.message);
  }
}

TEST_F(KexPrep, MipMapLevelsAndOffsets) {
  std::string path = file("mip.6tv");
  // At four bytes a pixel the levels take 16384, 4096 and 1024 bytes. They therefore start at 0,
  // 16384 and 20480, and the data totals 21504.
  const int sizes[] = {64, 32, 16};
  {
    Ref<Image> image = createdImage(path, IMG_MIPMAP, 64, 64);
    ASSERT_TRUE(image);
    for (int level = 0; level < 3; ++level) {
      // prepWriteImage takes the level's size from the image, so it must be set before each call.
      image->xres = image->yres = sizes[level];
      ASSERT_EQ(image->mth->prepWriteImage(image.get(), level), 0) << messages_.text();
      Bytes pixels;
      // Red carries the level and green the column, so a pixel read back shows which level it came
      // from. All rows of a level are alike.
      for (int x = 0; x < sizes[level]; ++x) append(pixels, rgba(uint8_t(level), uint8_t(x), 0, 255));
      for (int y = 0; y < sizes[level]; ++y)
        ASSERT_EQ(image->mth->rgba82fstrm(image.get(), sizes[level], pixels.data()), 0);
    }
  }
  Bytes f = readBytes(path);
  // Pixel data starts at 0x484: the 0x400-byte header and then a table of 0x84 bytes, which is 12
  // bytes of fields plus 15 entries of 8.
  ASSERT_EQ(f.size(), size_t(0x484 + 21504));
  const uint8_t* t = f.data() + 0x400;
  EXPECT_EQ(le::loadI16(t, 0), 3) << "level count";
  EXPECT_EQ(le::loadI16(t, 2), 0) << "mipScale";
  EXPECT_EQ(le::loadI32(t, 8), 21504) << "data bytes";
  const int32_t offsets[] = {0, 16384, 20480};
  for (int i = 0; i < 3; ++i) {
    // Each table entry holds two 16-bit sizes and then a 32-bit offset, counted from the start of
    // the pixel data and not of the file.
    EXPECT_EQ(le::loadI16(t, 12 + 8 * i), sizes[i]);
    EXPECT_EQ(le::loadI16(t, 14 + 8 * i), sizes[i]);
    EXPECT_EQ(le::loadI32(t, 16 + 8 * i), offsets[i]);
  }
  EXPECT_EQ(Bytes(f.begin() + 0x484 + 20480, f.begin() + 0x484 + 20484), rgba(2, 0, 0, 255));
  EXPECT_EQ(le::loadI16(f.data(), 0xA2), 16) << "release leaves the last level's size";

  Ref<Image> image = openedImage(path);
  ASSERT_TRUE(image) << messages_.text();
  // Going backwards and forwards proves that each level is found through its table offset; reading
  // on from the last position would give another level's red value.
  for (int level : {2, 0, 1}) {
    ASSERT_EQ(image->mth->prepReadImage(image.get(), level), 0);
    EXPECT_EQ(image->xres, sizes[level]);
    uint8_t px[4 * 64];
    ASSERT_EQ(image->mth->fstrm2rgba8(image.get(), image->xres, px), image->xres);
    EXPECT_EQ(Bytes(px + 4, px + 8), rgba(uint8_t(level), 1, 0, 255));
  }
  EXPECT_EQ(image->mth->prepReadImage(image.get(), 3), 1);
}

TEST_F(KexPrep, SmallMipLevelsLandAtTheirOffsets) {
  // Levels smaller than the stream buffer are still buffered when the next
  // level is prepared.
  std::string path = file("small.6tv");
  const int sizes[] = {8, 4, 2, 1};
  {
    Ref<Image> image = createdImage(path, IMG_TXTRONLY, 8, 8);
    ASSERT_TRUE(image);
    for (int level = 0; level < 4; ++level) {
      image->xres = image->yres = sizes[level];
      ASSERT_EQ(image->mth->prepWriteImage(image.get(), level), 0);
      Bytes pixels;
      for (int x = 0; x < sizes[level]; ++x) append(pixels, rgba(uint8_t(10 + level), uint8_t(x), 7, 255));
      for (int y = 0; y < sizes[level]; ++y)
        ASSERT_EQ(image->mth->rgba82fstrm(image.get(), sizes[level], pixels.data()), 0);
    }
  }
  Bytes f = readBytes(path);
  ASSERT_EQ(f.size(), size_t(0x484 + 4 * (64 + 16 + 4 + 1)));
  // The levels hold 64, 16, 4 and 1 pixels, or 256, 64, 16 and 4 bytes; each offset is the sum of
  // the sizes before it.
  const int offsets[] = {0, 256, 320, 336};
  for (int level = 0; level < 4; ++level) {
    SCOPED_TRACE(level);
    EXPECT_EQ(le::loadI32(f.data(), 0x400 + 16 + 8 * level), offsets[level]);
    size_t at = size_t(0x484 + offsets[level]);
    EXPECT_EQ(Bytes(f.begin() + long(at), f.begin() + long(at) + 4), rgba(uint8_t(10 + level), 0, 7, 255));
  }
}

TEST_F(KexPrep, MipTableClaimingTooManyLevels) {
  Bytes bytes = headerBytes(KEXIMG_MIPMAP, 1, 1);
  Bytes table(kMipTableBytes, 0);
  // The table has room for 15 levels but claims 40. Opening accepts that, yet level 20, though
  // below the claimed count, must be refused because its entry would lie outside the table.
  le::storeI16(table.data(), 0, 40);
  append(bytes, table);
  writeBytes(file("many.6tv"), bytes);
  Ref<Image> image = openedImage(file("many.6tv"));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->mth->prepReadImage(image.get(), 20), 1);
  EXPECT_EQ(messages_.text(), "KEXprepReadImage: Illegal level selection (20)\n");
}

TEST_F(KexPrep, TruncatedMipTable) {
  Bytes bytes = headerBytes(KEXIMG_MIPMAP_R_TXTR_ONLY, 1, 1);
  // The 100 bytes fall short of the 132 the table needs, so the open itself fails.
  append(bytes, Bytes(100, 0));
  writeBytes(file("short.6tv"), bytes);
  Ref<Image> image(newImage(IMAGE_KIND_KEX));
  EXPECT_EQ(KEXopenImage(image.get(), file("short.6tv").c_str(), 0), 1);
  EXPECT_EQ(messages_.text(), "KEXgetMipTable: Error reading miptable\n");
}

TEST_F(KexPrep, WriteLevelRules) {
  struct Case {
    int32_t format;
    std::vector<int32_t> levels;  // the last one is refused
    const char* why;
  };
  const Case cases[] = {
      {IMG_RGBA8RUN, {1}, "a picture has only level 0"},
      {IMG_RGBA8PIX, {0, -1}, "no level -1"},
      {IMG_MIPMAP, {0, 2}, "mip levels come in order"},
      {IMG_TXTRONLY, {0, 1, 1}, "a mip level is written once"},
      {IMG_MIPMAP, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, "15 levels at most"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::remove(file("messages.log").c_str());
    Ref<Image> image = createdImage(file("rules.6tv"), c.format, 1, 1);
    ASSERT_TRUE(image);
    // Stops before the last level, which must be the first one refused. In the longest case levels
    // 0 to 14 fill all 15 table entries and level 15 has none.
    for (size_t i = 0; i + 1 < c.levels.size(); ++i)
      ASSERT_EQ(image->mth->prepWriteImage(image.get(), c.levels[i]), 0);
    EXPECT_EQ(image->mth->prepWriteImage(image.get(), c.levels.back()), 1);
    EXPECT_EQ(messages_.text(), "KEXprepWriteImage: Illegal level selection (" +
                                    std::to_string(c.levels.back()) + ")\n");
  }
}

TEST_F(KexPrep, SizesMustFitTheHeader) {
  // The header keeps sizes as signed 16-bit numbers, at most 32767. Creating the image does not
  // check this; preparing the level does.
  Ref<Image> image = createdImage(file("wide.6tv"), IMG_RGBA8RUN, 40000, 1);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->mth->prepWriteImage(image.get(), 0), 1);
  EXPECT_EQ(messages_.text(), "KEXprepWriteImage: Error image size (40000) (1) does not fit\n");
}

TEST_F(KexPrep, IndexPixImageLeavesAHeaderOnly) {
  std::string path = file("index.6tv");
  {
    Ref<Image> image = createdImage(path, IMG_INDEXPIX, 8, 8);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->mode, IMAGE_MODE_WRITE);
    // This format is created without a stream, yet preparing succeeds. The refusal comes only when
    // pixels are written, and release still puts the header on disk.
    EXPECT_EQ(image->stream, nullptr);
    ASSERT_EQ(image->mth->prepWriteImage(image.get(), 0), 0);
    uint8_t px[4] = {1, 2, 3, 4};
    EXPECT_EQ(image->mth->rgba82fstrm(image.get(), 1, px), 1);
  }
  EXPECT_EQ(messages_.text(), "KEXrgba82fstrm: Unsupported image format 'KEXIMG_UNDEFINED'\n");
  Bytes f = readBytes(path);
  ASSERT_EQ(f.size(), 1024u);
  EXPECT_EQ(le::loadI16(f.data(), 0xA8), -1);
  EXPECT_EQ(le::loadI16(f.data(), 0xA2), 8);
}

TEST_F(KexPrep, ColourMapImageWritesItsMap) {
  std::string path = file("pal.6tv");
  {
    Ref<Image> image = createdImage(path, IMG_COLORMAP, 1, 3);
    ASSERT_TRUE(image);
    KEXImage* kex = asKEX(image.get());
    Bytes map = cmapBytes(3);
    // The map goes straight into the image's own table, and cmapLen has to be set along with it.
    std::copy(map.begin(), map.end(), kex->cmap);
    kex->cmapLen = 3;
    ASSERT_EQ(image->mth->prepWriteImage(image.get(), 0), 0);
  }
  Bytes f = readBytes(path);
  EXPECT_EQ(le::loadI32(f.data(), 0xB6), 3) << "cmaplen is the row count";
  EXPECT_EQ(Bytes(f.begin() + 0x400, f.begin() + 0x40C), cmapBytes(3));
  Ref<Image> image = openedImage(path);
  ASSERT_TRUE(image) << messages_.text();
  EXPECT_EQ(asKEX(image.get())->cmapLen, 3);
}

TEST_F(KexPrep, FinishReportsAFailedRelease) {
  Ref<Image> image = createdImage(file("finish.6tv"), IMG_COLORMAP, 1, 1);
  ASSERT_TRUE(image);
  ASSERT_EQ(image->mth->prepWriteImage(image.get(), 0), 0);
  // The length is spoiled after a successful prepare, so the error can only come from finishing,
  // which is when the map is written.
  asKEX(image.get())->cmapLen = 9999;
  EXPECT_EQ(KEXfinishImage(image.get()), 1);
  EXPECT_EQ(messages_.text(), "KEXputCMap: Error bad colormap length (9999)\n");
  // The failed finish still counts as done, so dropping the reference afterwards has nothing left
  // to write.
  EXPECT_EQ(KEXfinishImage(image.get()), 0) << "a second call does nothing";
}

}  // namespace

namespace {
// The bytes waiting in a pipe whose writers are closed.
Bytes drained(int fd) {
  Bytes all;
  uint8_t buffer[4096];
  // Reading stops at end of file, which a pipe reports only once every write end is closed. One
  // left open, even in this process, would make read wait forever.
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) all.insert(all.end(), buffer, buffer + n);
  return all;
}

// Writes a 5 x 3 picture of runs to path, as the renderer writes one.
void writeRuns(const std::string& path) {
  Ref<Image> image = createdImage(path, IMG_RGBA8RUN, 5, 3);
  ASSERT_TRUE(image);
  titleImage(image.get(), "polyscan", "V3.27", "piped");
  // The caller compares two of these files byte for byte, so the date is a constant.
  std::snprintf(image->date, sizeof image->date, "Fri Jan  1 00:00:00 2027");
  ASSERT_EQ(image->mth->prepWriteImage(image.get(), 0), 0);
  // The rows cover two runs, a single run, and five runs of one pixel each.
  const Bytes rows[] = {row({kRed, kRed, kBlue, kBlue, kBlue}), row({kBlue, kBlue, kBlue, kBlue, kBlue}),
                        row({kRed, kBlue, kRed, kBlue, kRed})};
  for (const Bytes& r : rows) ASSERT_EQ(image->mth->rgba82fstrm(image.get(), 5, r.data()), 0);
  ASSERT_EQ(KEXfinishImage(image.get()), 0);
}
}  // namespace

// A pipe or device cannot seek: the header goes first and the pixels after
// it, the file a regular file would hold; formats with tables completed
// later are refused with a message, not a failed seek.
TEST_F(KexPrep, PipeTakesTheHeaderThenThePixels) {
  writeRuns(file("runs.6tv"));
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const std::string writeEnd = "/proc/self/fd/" + std::to_string(ends[1]);
  // The whole picture is written before anything is read from the pipe. That works in one thread
  // only because so small a file fits in the pipe's buffer; a larger one would block here.
  writeRuns(writeEnd);
  ::close(ends[1]);
  const Bytes piped = drained(ends[0]);
  ::close(ends[0]);
  // Without this check, two outputs that both stopped after the header would still compare equal.
  EXPECT_GT(piped.size(), size_t{1024});
  EXPECT_TRUE(piped == readBytes(file("runs.6tv")));

  Ref<Image> devNull = createdImage("/dev/null", IMG_RGBA8RUN, 5, 3);
  ASSERT_TRUE(devNull);
  EXPECT_EQ(devNull->mth->prepWriteImage(devNull.get(), 0), 0) << messages_.text();

  for (int32_t format : {IMG_MIPMAP, IMG_COLORMAP, IMG_INDEXRUNMAP}) {
    ASSERT_EQ(::pipe(ends), 0);
    Ref<Image> tables = createdImage("/proc/self/fd/" + std::to_string(ends[1]), format, 4, 4);
    ASSERT_TRUE(tables);
    // The refusal comes at prepare; creating the image on the pipe still succeeds.
    EXPECT_EQ(tables->mth->prepWriteImage(tables.get(), 0), 1);
    EXPECT_NE(messages_.text().find("is a pipe or device; an image with a colour map or mip levels is written "
                                    "with seeks: name a file"),
              std::string::npos)
        << messages_.text();
    // The image is released while the read end is still open. Anything written to a pipe with no
    // reader would raise SIGPIPE and end the test program.
    tables = Ref<Image>();
    ::close(ends[0]);
    ::close(ends[1]);
  }
}
