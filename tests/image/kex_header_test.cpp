// The native file header: hand-made fixtures read at their offsets, byte
// order, the checks at open, and the header the writer leaves behind.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "image/kex_image.h"
#include "tests/image/image_test_support.h"

namespace {

// Checks the 1024-byte header from both sides: bytes built by hand are opened and read, and bytes
// left by the writer are compared with a hand-built header. Opening validates the header, and
// prepReadImage then makes the size, offsets, title and date available in the image, so the tests
// call them in that order. Damaged files must fail at the open, with an exact message and without
// changing the image's mode. Other tests cover byte swapping, the path search, the text dump and
// the mapping of format codes.
class KexHeader : public testing::Test {
 protected:
  std::string file(const char* name) const { return messages_.dir().file(name); }
  CapturedMessages messages_;
};

TEST_F(KexHeader, SwappedFileIsReadInItsOwnOrder) {
  Bytes bytes = headerBytes(KEXIMG_RGBA8PIX, 320, 2, /*swapped=*/true);
  ByteWriter w{bytes, true};
  w.put16(0x0B2, 7);         // xoffset
  w.put16(0x0B4, 0xFFFE);    // yoffset -2
  w.put16(0x0A4, 0x0102);    // reserved, never swapped
  // A check of the fixture itself: in the other byte order 0x0000E880 starts with its two zero
  // bytes, and the width 320 = 0x0140 is stored as 01 40.
  ASSERT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), (Bytes{0x00, 0x00, 0xE8, 0x80}));
  ASSERT_EQ(bytes[0xA2], 0x01);
  ASSERT_EQ(bytes[0xA3], 0x40);
  // Two rows of 320 pixels at 4 bytes each follow the header.
  bytes.resize(1024 + 320 * 2 * 4, 9);
  writeBytes(file("swapped.6tv"), bytes);

  Ref<Image> image = openedImage(file("swapped.6tv"));
  ASSERT_TRUE(image) << messages_.text();
  KEXImage* kex = asKEX(image.get());
  EXPECT_EQ(image->swapped, 1);
  EXPECT_EQ(kexMagic(kex->header), 0xE880u);
  // The fixture stored 0x0102 high byte first, as 01 02. Read low byte first without a swap, that
  // gives 0x0201; had the field been swapped on opening, it would read 0x0102.
  EXPECT_EQ(le::loadU16(kex->header->bytes, 0xA4), 0x0201) << "reserved field left alone";
  ASSERT_EQ(image->mth->prepReadImage(image.get(), 0), 0);
  EXPECT_EQ(image->xres, 320);
  EXPECT_EQ(image->yres, 2);
  EXPECT_EQ(image->xoff, 7);
  EXPECT_EQ(image->yoff, -2);
  EXPECT_EQ(image->format, IMG_RGBA8PIX);
  EXPECT_EQ(messages_.text(), "");
}

TEST_F(KexHeader, SwappingTwiceRestoresTheHeader) {
  Bytes bytes = headerBytes(KEXIMG_6LHRUN, 10, 20);
  // Each byte gets its own offset as its value, so after the swap a byte tells where it came from.
  // The range ends before 0xBE, where the colour map name starts.
  for (size_t i = 0xA4; i < 0xBE; ++i) bytes[i] = static_cast<uint8_t>(i);
  KEXHeader h;
  std::copy(bytes.begin(), bytes.end(), h.bytes);
  // The bytes of a 32-bit field are mirrored across four places, which puts 0xAF at 0xAC; a 16-bit
  // field exchanges two neighbours, which puts 0xB1 at 0xB0.
  KEXswapHeader(&h);
  EXPECT_EQ(h.bytes[0xA4], 0xA4) << "0xA4 is not swapped";
  EXPECT_EQ(h.bytes[0xAA], 0xAA) << "0xAA is not swapped";
  EXPECT_EQ(h.bytes[0xAC], 0xAF) << "0xAC is swapped as 32 bits";
  EXPECT_EQ(h.bytes[0xB0], 0xB1) << "0xB0 is swapped as 16 bits";
  EXPECT_EQ(h.bytes[0xB6], 0xB9) << "cmaplen is swapped as 32 bits";
  // Swapping is its own inverse, so one function serves both directions.
  KEXswapHeader(&h);
  EXPECT_EQ(Bytes(h.bytes, h.bytes + 1024), bytes);
}

TEST_F(KexHeader, DamagedHeadersFailWithTheirMessage) {
  Bytes badMagic = headerBytes(KEXIMG_RGBA8PIX, 4, 4);
  // The first two bytes become 34 12, which read low byte first give the 00001234 of the message.
  badMagic[0] = 0x34;
  badMagic[1] = 0x12;
  Bytes truncated = headerBytes(KEXIMG_RGBA8PIX, 4, 4);
  truncated.resize(1000);
  struct Case {
    Bytes bytes;
    std::string message;
    const char* why;
  };
  // The size message gives the height first and then the width, so a width of 640 with no rows
  // prints as (0) (640).
  const Case cases[] = {
      {truncated, "KEXgetHeader: Error reading header\n", "fewer than 1024 bytes"},
      {{}, "KEXgetHeader: Error reading header\n", "empty file"},
      {badMagic, "KEXgetHeader: Error bad magic number 00001234 - 0000e880\n", "not a native file"},
      {headerBytes(KEXIMG_RGBA8PIX, 640, 0), "KEXgetHeader: Error bad image size (0) (640)\n",
       "no rows"},
      {headerBytes(KEXIMG_6LHRUN, -5, 3), "KEXgetHeader: Error bad image size (3) (-5)\n",
       "negative width"},
      {headerBytes(5, 4, 4), "KEXopenImage: Unsupported image format 'UNKNOWN TYPE'\n",
       "unknown stored code"},
      {headerBytes(KEXIMG_UNDEFINED, 4, 4), "KEXopenImage: Unsupported image format 'UNKNOWN TYPE'\n",
       "a header-only file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::string path = file("damaged.6tv");
    writeBytes(path, c.bytes);
    // Removes the messages of the previous case, so that the comparison below sees one case alone.
    std::remove(file("messages.log").c_str());
    Ref<Image> image(newImage(IMAGE_KIND_KEX));
    EXPECT_EQ(KEXopenImage(image.get(), path.c_str(), 0), 1);
    // A failed open must leave the image marked as not open, or later calls could take it for
    // readable.
    EXPECT_EQ(image->mode, IMAGE_MODE_NONE);
    EXPECT_EQ(messages_.text(), c.message);
  }
}

TEST_F(KexHeader, OpenFailuresNameTheFile) {
  std::string missing = file("missing.6tv");
  // One image serves both for the failed open and for the failed creation below: a failure does
  // not tie it to a file, since the second call gets as far as trying its own path.
  Ref<Image> image(newImage(IMAGE_KIND_KEX));
  EXPECT_EQ(KEXopenImage(image.get(), missing.c_str(), 0), 1);
  // A null image is reported with the file's name and returns 1, the same result as a file that
  // can't be opened.
  EXPECT_EQ(KEXopenImage(nullptr, "x.6tv", 0), 1);
  EXPECT_EQ(KEXcreatImage(nullptr, "y.6tv", 0, IMG_RGBA8RUN), 1);
  std::string noDir = file("no/such/dir.6tv");
  EXPECT_EQ(KEXcreatImage(image.get(), noDir.c_str(), 0, IMG_RGBA8RUN), 1);
  // The creation messages begin with creatKEXImage, which differs from the function's name.
  EXPECT_EQ(messages_.text(), "KEXopenImage: Error opening '" + missing + "'\n" +
                                  "KEXopenImage: NULL image 'x.6tv'\n"
                                  "creatKEXImage: NULL image 'y.6tv'\n"
                                  "creatKEXImage: Error opening '" + noDir + "'\n");
}

TEST_F(KexHeader, AnImageTakesOneFile) {
  Ref<Image> image = createdImage(file("one.6tv"), IMG_RGBA8RUN, 1, 1);
  ASSERT_TRUE(image);
  // The image already holds the file it created, so the open is refused even though the path is
  // the same one.
  EXPECT_EQ(KEXopenImage(image.get(), file("one.6tv").c_str(), 0), 1);
  EXPECT_NE(messages_.text().find("KEXopenImage: image already has a file"), std::string::npos);
}

TEST_F(KexHeader, PathOpenSearchesTheNamedDirectory) {
  Bytes bytes = headerBytes(KEXIMG_RGBA8PIX, 1, 1);
  append(bytes, kRed);
  writeBytes(file("table.6tv"), bytes);
  // The search takes the name of an environment variable, whose value gives the directory to look
  // in.
  setenv("TAVELLE_TEST_PATH", messages_.dir().path().c_str(), 1);
  Ref<Image> image(newImage(IMAGE_KIND_KEX));
  EXPECT_EQ(KEXpathOpenImage(image.get(), "TAVELLE_TEST_PATH", "table.6tv", 0), 0);
  EXPECT_EQ(image->mode, IMAGE_MODE_READ);
  // A second image is needed because the first one now has its file.
  Ref<Image> other(newImage(IMAGE_KIND_KEX));
  EXPECT_EQ(KEXpathOpenImage(other.get(), "TAVELLE_TEST_PATH", "nothing.6tv", 0), 1);
  // The environment belongs to the whole process, so the variable is removed before other tests
  // run.
  unsetenv("TAVELLE_TEST_PATH");
  // The message shows the name as it was asked for, without the directory searched.
  EXPECT_EQ(messages_.text(), "KEXpathOpen: Error opening 'nothing.6tv'\n");
}

TEST_F(KexHeader, WrittenHeaderFieldsLieAtTheirOffsets) {
  std::string path = file("written.6tv");
  {
    Ref<Image> image = createdImage(path, IMG_RGBA8RUN, 3, 2);
    ASSERT_TRUE(image);
    titleImage(image.get(), "polyscan", "V3.27", "");
    // A fixed date replaces the current time, so the header can be compared byte for byte.
    std::snprintf(image->date, sizeof image->date, "%s", "Jan  2 03:04:05 2024");
    image->xoff = 5;
    image->yoff = -6;
    ASSERT_EQ(image->mth->prepWriteImage(image.get(), 0), 0);
    Bytes pixels = row({kRed, kRed, kBlue});
    ASSERT_EQ(image->mth->rgba82fstrm(image.get(), 3, pixels.data()), 0);
    ASSERT_EQ(image->mth->rgba82fstrm(image.get(), 3, pixels.data()), 0);
  }
  Bytes f = readBytes(path);
  // Each row red, red, blue makes two runs of 6 bytes, and the two rows make 4 * 6 = 24 bytes
  // after the header.
  ASSERT_EQ(f.size(), 1024u + 4 * 6);
  // Built without the library's own writer, so an error in a field's offset can't cancel itself
  // out. 0xFFFA below is -6 as a 16-bit value.
  Bytes want = headerBytes(KEXIMG_6LHRUN, 3, 2);
  ByteWriter w{want};
  w.putText(0x006, "Tavelle V3.27 -- polyscan output");
  w.putText(0x086, "Jan  2 03:04:05 2024");
  w.put16(0x0B2, 5);
  w.put16(0x0B4, 0xFFFA);
  EXPECT_EQ(Bytes(f.begin(), f.begin() + 1024), want) << "every other byte is zero";
  EXPECT_EQ(Bytes(f.begin() + 1024, f.begin() + 1036),
            (Bytes{255, 0, 0, 255, 2, 0, 0, 0, 255, 255, 1, 0}));

  Ref<Image> back = openedImage(path);
  ASSERT_TRUE(back);
  // Title, date and offsets are looked at after this call, as in the swapped-file test.
  ASSERT_EQ(back->mth->prepReadImage(back.get(), 0), 0);
  EXPECT_STREQ(back->title, "Tavelle V3.27 -- polyscan output");
  EXPECT_STREQ(back->date, "Jan  2 03:04:05 2024");
  EXPECT_EQ(back->xoff, 5);
  EXPECT_EQ(back->yoff, -6);
  EXPECT_STREQ(back->name, path.c_str());
}

TEST_F(KexHeader, TextFieldsWithoutTerminatorAreCut) {
  Bytes bytes = headerBytes(KEXIMG_RGBA8PIX, 1, 1);
  // The label takes the 128 bytes from 0x006 and the date the 26 bytes from 0x086, so neither has
  // a terminator.
  for (size_t i = 0x006; i < 0x0A0; ++i) bytes[i] = 'z';  // label and date full
  append(bytes, kRed);
  writeBytes(file("full.6tv"), bytes);
  Ref<Image> image = openedImage(file("full.6tv"));
  ASSERT_TRUE(image);
  ASSERT_EQ(image->mth->prepReadImage(image.get(), 0), 0);
  // The title loses its last character to make room for the terminator, 128 - 1 = 127, while the
  // date keeps all 26.
  EXPECT_EQ(std::string(image->title), std::string(127, 'z'));
  EXPECT_EQ(std::string(image->date), std::string(26, 'z'));
}

TEST_F(KexHeader, DumpOfAFreshHeader) {
  // A header can exist without an image; it then belongs to the caller until KEXfreeHeader.
  KEXHeader* h = KEXnewHeader();
  char* text = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  KEXdumpHeader(h, out);
  // Closing completes text and size, which the comparison needs.
  std::fclose(out);
  EXPECT_EQ(std::string(text, size),
            "\n    magic           e880   version            2\n\n    label     ''\n"
            "    date      ''\n\n    format             0  'UNKNOWN TYPE'\n\n"
            "    width              0   height             0\n"
            "    xoffset            0   yoffset            0\n"
            "    cmaplen            0   cmapptr            0\n    cmapname  ''\n\n");
  std::free(text);
  KEXfreeHeader(h);
}

TEST(KexFormat, StoredAndLibraryCodes) {
  struct Case { int32_t stored; const char* name; int32_t library; };
  // Two stored codes, 2 and 21, lead to the same library format, and codes without a counterpart
  // give 0.
  const Case cases[] = {
      {2, "KEXIMG_RGBA8PIX", IMG_RGBA8PIX},   {11, "KEXIMG_6LHRUN", IMG_RGBA8RUN},
      {12, "KEXIMG_2RUN", IMG_INDEXRUN},       {13, "KEXIMG_2RUNMAP", IMG_INDEXRUNMAP},
      {20, "KEXIMG_COLORMAP", IMG_COLORMAP},   {21, "KEXIMG_TXRMAP", IMG_RGBA8PIX},
      {22, "KEXIMG_MIPMAP", IMG_MIPMAP},       {23, "KEXIMG_ONEDRGBA8", IMG_1DRGBA8},
      {24, "KEXIMG_ONEDBYTE", IMG_1DBYTE},     {27, "KEXIMG_MIPMAP_R_TXTR_ONLY", IMG_TXTRONLY},
      {-1, "KEXIMG_UNDEFINED", 0},             {0, "UNKNOWN TYPE", 0},
      {3, "UNKNOWN TYPE", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_STREQ(KEXputAscFormat(c.stored), c.name);
    EXPECT_EQ(KEX2IMGformat(c.stored), c.library);
  }
  // The way back has its own table because the mapping can't simply be reversed: library format 1
  // goes to 2, so a file with stored code 21 would not get its code back. Library codes without a
  // stored form, such as 3 and 4, give -1.
  struct Back { int32_t library; int32_t stored; };
  const Back back[] = {{1, 2},  {2, 11}, {5, 12}, {6, 13}, {7, 20}, {8, 22}, {9, 24},
                       {10, 23}, {20, 27}, {0, -1}, {3, -1}, {4, -1}, {11, -1}};
  for (const Back& b : back) EXPECT_EQ(IMG2KEXformat(b.library), b.stored) << b.library;
}

}  // namespace
