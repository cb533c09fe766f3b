// Loading table files: the three kinds, sharing by file name, and every
// way a load can fail.
#include <cstdio>

#include <gtest/gtest.h>

#include "runtime/exit.h"
#include "shading/per_pixel.h"
#include "shading/table_shader.h"
#include "shading/tables.h"
#include "tests/shading/shading_rig.h"
#include "tests/shading/table_files.h"

namespace {
using tblfile::Level;
using tblfile::TableFiles;

// The four channels change differently with i, so a swapped channel or a wrong texel shows up:
// pixel(7) is {7, 107, 193, 255}. No channel wraps as long as i stays at 155 or below.
Bytes pixel(int i) { return rgba(uint8_t(i), uint8_t(100 + i), uint8_t(200 - i), 255); }

// 4 x 2 level 0 numbered row by row from the top, a 2 x 1 level 1.
std::vector<Level> numberedLevels() {
  Level l0{4, 2, {}};
  for (int i = 0; i < 8; ++i) append(l0.texels, pixel(i));
  Level l1{2, 1, {}};
  append(l1.texels, pixel(50));
  append(l1.texels, pixel(51));
  return {l0, l1};
}

// Copies one texel out so that gtest compares and prints it whole. y counts stored rows, which
// start at the bottom of the picture.
Bytes texel(const RGBA8MipMap* mm, int level, int x, int y) {
  const uint8_t* p = mipPixel(level, x, y, mm);
  return Bytes(p, p + 4);
}

using NewTable = TableFiles;

TEST_F(NewTable, MipMapHoldsEveryLevelBottomRowFirst) {
  // The last two arguments come back below through mipScale and mipBias.
  ASSERT_TRUE(tblfile::writeMipMap(file("num.mip"), numberedLevels(), 4, 0x100));
  Table* t = load(attr(TU_TEXTURE, "num.mip"), TK_TEXTURE);
  ASSERT_NE(t, nullptr) << messages();
  auto* mm = static_cast<RGBA8MipMap*>(t);
  EXPECT_EQ(t->tblFormat, IMG_MIPMAP);
  EXPECT_EQ(t->tFlags, MIPMAPPED);
  EXPECT_EQ(t->sample, sampleMipMapTxtr);
  EXPECT_EQ(t->filter, filterMipMapTxtr);
  EXPECT_EQ(t->sampleEnvir, nullptr);
  EXPECT_STREQ(t->tblName, "num.mip");
  EXPECT_EQ(mm->imgWidth, 4);
  EXPECT_EQ(mm->imgHeight, 2);
  // Ten texels of 4 bytes are 40 bytes, far below one 16384-byte block.
  EXPECT_EQ(mm->nChunks, 1);
  EXPECT_EQ(mipScale(mm->mipTable), 4);
  EXPECT_EQ(mipBias(mm->mipTable), 0x100);
  // In the file, row 0 is pixels 0 to 3 and row 1 is pixels 4 to 7. Loading turns the rows over,
  // so (0, 0) gives pixel(4) and (0, 1) gives pixel(0).
  EXPECT_EQ(texel(mm, 0, 0, 0), pixel(4)) << "the file's bottom row is texel row 0";
  EXPECT_EQ(texel(mm, 0, 3, 0), pixel(7));
  EXPECT_EQ(texel(mm, 0, 0, 1), pixel(0));
  // Level 1 has a single row, so turning it over changes nothing.
  EXPECT_EQ(texel(mm, 1, 1, 0), pixel(51));
}

TEST_F(NewTable, MipMapSpreadsOverBlocksAtTexel4096) {
  // 64 x 80 texels at level 0 fill one block and a quarter; level 1 follows.
  Level l0{64, 80, {}};
  // Red holds the low byte of the texel number and green the high byte, so the numbers 0 to 5119
  // stay distinct and a texel fetched from the wrong block cannot match by chance.
  for (int i = 0; i < 64 * 80; ++i) append(l0.texels, rgba(uint8_t(i), uint8_t(i >> 8), 7, 255));
  ASSERT_TRUE(tblfile::writeMipMap(file("big.mip"), {l0, tblfile::uniformLevel(32, 40, kBlue)}));
  auto* mm = static_cast<RGBA8MipMap*>(load(attr(TU_TEXTURE, "big.mip"), TK_TEXTURE));
  ASSERT_NE(mm, nullptr) << messages();
  EXPECT_EQ(mm->nChunks, 2) << "(20480 + 5120) x 4 bytes in 16384-byte blocks";
  // Texel row y holds file row 79 - y, whose first texel is number (79 - y) x 64.
  for (int y : {0, 15, 16, 63, 64, 79}) {
    // Rows 63 and 64 lie on either side of the block boundary, since 64 rows of 64 texels make
    // 4096. For y = 64, n = 15 x 64 + 5 = 965, which is stored as red 197 and green 3.
    const int n = (79 - y) * 64 + 5;
    EXPECT_EQ(texel(mm, 0, 5, y), rgba(uint8_t(n), uint8_t(n >> 8), 7, 255)) << y;
  }
  // The last texel of level 1 is number 5120 + 1279 = 6399, well inside the second block.
  EXPECT_EQ(texel(mm, 1, 31, 39), kBlue);
}

TEST_F(NewTable, EnvironmentUseGetsTheCubeLookup) {
  // A width of 12 holds six faces of 2 texels side by side, which gives the face size of 2 checked
  // at the end.
  ASSERT_TRUE(tblfile::writeMipMap(file("env.mip"), {tblfile::uniformLevel(12, 2, kRed)}, 0, 0, IMG_TXTRONLY));
  Table* t = load(attr(TU_ENVIR, "env.mip"), TK_ENVIR);
  ASSERT_NE(t, nullptr) << messages();
  EXPECT_EQ(t->tblFormat, IMG_TXTRONLY);
  EXPECT_EQ(t->tFlags, 0u) << "one level";
  EXPECT_EQ(t->sample, nullptr);
  EXPECT_EQ(t->sampleEnvir, sampleMipMapEnvir);
  EXPECT_EQ(t->filter, filterMipMapEnvir);
  EXPECT_EQ(static_cast<RGBA8MipMap*>(t)->faceSize, 2);
}

TEST_F(NewTable, OneFileIsLoadedOnceAndLeavesTheDictionaryWithItsLastUser) {
  ASSERT_TRUE(tblfile::writeMipMap(file("shared.mip"), numberedLevels()));
  TableAttr* a = attr(TU_TEXTURE, "shared.mip");
  TableAttr* b = attr(TU_TEXTURE, "shared.mip");
  Table* first = load(a, TK_TEXTURE);
  ASSERT_NE(first, nullptr);
  // With the file gone, the second load can succeed only by finding the table in the dictionary.
  std::remove(file("shared.mip").c_str());  // a second read would fail
  EXPECT_EQ(load(b, TK_TEXTURE), first);
  // The two references belong to the two attributes. The dictionary's entry is not counted,
  // otherwise the table would outlive its last user.
  EXPECT_EQ(first->refCount, 2);
  EXPECT_EQ(isInDict(tblDictionary(), "shared.mip"), first);
  int entries = 0;
  for (DictEntry* e = tblDictionary()->head; e != nullptr; e = e->next) ++entries;
  EXPECT_EQ(entries, 1);

  // The reference is given up by hand, so the pointer is cleared as well: the attribute must not
  // go on naming a table it no longer holds.
  releaseRef(a->table);
  a->table = nullptr;
  EXPECT_EQ(isInDict(tblDictionary(), "shared.mip"), first);
  releaseRef(b->table);
  b->table = nullptr;
  EXPECT_EQ(tblDictionary()->head, nullptr) << "the freed table is no longer found";
}

TEST_F(NewTable, ByteTableKeepsItsLengthAndPadsTo1024) {
  // The last value that is not 0 is the 5 at index 3, so lastNonZero is 3. The 0 at index 2 does
  // not end the count.
  tblfile::writeOneD(file("hl.tbl"), KEXIMG_ONEDBYTE, 1, 6, {9, 8, 0, 5, 0, 0});
  Table* t = load(attr(TU_HILITE, "hl.tbl"), TK_HILITE);
  ASSERT_NE(t, nullptr) << messages();
  auto* bt = static_cast<ByteTable*>(t);
  EXPECT_EQ(t->tblFormat, IMG_1DBYTE);
  EXPECT_EQ(bt->tblRows, 6);
  EXPECT_EQ(bt->tblCols, 1);
  EXPECT_EQ(bt->lastNonZero, 3);
  EXPECT_EQ(t->sample, nullptr);
  EXPECT_EQ(t->sampleEnvir, nullptr);
  EXPECT_EQ(bt->bytes[3], 5);
  EXPECT_EQ(bt->bytes[1023], 0) << "the last entry fills the rest";
  EXPECT_EQ(messages(), "");

  // The length counts every entry, however the file lays them out.
  struct Shape {
    int16_t width, height;
  };
  for (const Shape& shape : {Shape{6, 1}, Shape{3, 2}}) {
    SCOPED_TRACE(testing::Message() << shape.width << " x " << shape.height);
    // The width goes into the name because tables are shared by file name. With one name, the
    // second shape could be handed the table of the first.
    const std::string name = "hl" + std::to_string(shape.width) + ".tbl";
    tblfile::writeOneD(file(name), KEXIMG_ONEDBYTE, shape.width, shape.height, {9, 8, 0, 5, 0, 0});
    auto* shaped = static_cast<ByteTable*>(load(attr(TU_HILITE, name), TK_HILITE));
    ASSERT_NE(shaped, nullptr) << messages();
    EXPECT_EQ(shaped->lastNonZero, 3);
  }
  // The 40000 entries are all 1, so the true last index, 39999, does not fit a signed 16-bit
  // field.
  tblfile::writeOneD(file("long.tbl"), KEXIMG_ONEDBYTE, 200, 200, Bytes(40000, 1));
  auto* longTable = static_cast<ByteTable*>(load(attr(TU_HILITE, "long.tbl"), TK_HILITE));
  ASSERT_NE(longTable, nullptr) << messages();
  EXPECT_EQ(longTable->lastNonZero, 32767) << "held at the largest 16-bit length";
  // A table of zeros has no last non-zero entry, and -1 says so; 0 would mean that entry 0 is set.
  tblfile::writeOneD(file("zero.tbl"), KEXIMG_ONEDBYTE, 1, 3, {0, 0, 0});
  EXPECT_EQ(static_cast<ByteTable*>(load(attr(TU_HILITE, "zero.tbl"), TK_HILITE))->lastNonZero, -1);
  // Entry 700 lies far past the two stored ones and repeats the second, 30. Padding therefore
  // copies the last entry and does not simply write zeros.
  tblfile::writeOneD(file("ramp.tbl"), KEXIMG_ONEDBYTE, 1, 2, {40, 30});
  EXPECT_EQ(static_cast<ByteTable*>(load(attr(TU_SPOT, "ramp.tbl"), TK_SPOT))->bytes[700], 30);
}

TEST_F(NewTable, RGBA8TableSamplingFollowsItsFirstUse) {
  Bytes entries;
  for (int i = 0; i < 4; ++i) append(entries, pixel(i));
  // The same four entries are stored once as a column and once as a row. Height becomes tblRows
  // and width becomes tblCols.
  tblfile::writeOneD(file("env.tbl"), KEXIMG_ONEDRGBA8, 1, 4, entries);
  tblfile::writeOneD(file("metal.tbl"), KEXIMG_ONEDRGBA8, 4, 1, entries);
  Table* env = load(attr(TU_ENVIR, "env.tbl"), TK_ENVIR);
  ASSERT_NE(env, nullptr) << messages();
  EXPECT_EQ(env->sampleEnvir, sampleOneDEnvir);
  auto* rt = static_cast<RGBA8Table*>(env);
  EXPECT_EQ(rt->tblRows, 4);
  EXPECT_EQ(rt->tblCols, 1);
  // Entry 1023 starts at byte 4 x 1023 and repeats the last stored entry, pixel(3).
  EXPECT_EQ(Bytes(rt->rgba + 4 * 1023, rt->rgba + 4 * 1024), pixel(3));
  Table* metal = load(attr(TU_METAL, "metal.tbl"), TK_METAL);
  ASSERT_NE(metal, nullptr);
  // A metal table gets no environment lookup, although its format and entries equal those of the
  // first table.
  EXPECT_EQ(metal->sampleEnvir, nullptr);
  EXPECT_EQ(static_cast<RGBA8Table*>(metal)->tblCols, 4);
  EXPECT_EQ(messages(), "");
}

TEST_F(NewTable, UnexpectedUseOfAOneDTableIsReportedAndBuilt) {
  struct Case {
    int16_t stored;
    int use;
    const char* message;
  };
  // An unexpected use is reported by its number but still yields a table, while TK_UNUSED is
  // accepted silently.
  const Case cases[] = {
      {KEXIMG_ONEDBYTE, TK_TEXTURE, "Unknown table use: 2\n"},
      {KEXIMG_ONEDBYTE, TK_UNUSED, ""},
      {KEXIMG_ONEDRGBA8, TK_SPOT, "Unknown table use: 6\n"},
      {KEXIMG_ONEDRGBA8, TK_UNUSED, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // A new name per case forces a real load; a table found in the dictionary would skip the check
    // of its use.
    const std::string name = "odd" + std::to_string(n++) + ".tbl";
    tblfile::writeOneD(file(name), c.stored, 1, 1, {1, 2, 3, 4});
    // Clearing the log leaves only this case's text for the exact comparison below.
    std::remove(file("messages.log").c_str());
    Table* t = load(attr(TU_HILITE, name), c.use);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->sampleEnvir, nullptr);
    EXPECT_EQ(messages(), c.message);
  }
}

TEST_F(NewTable, FailedLoadsSayWhyAndGiveNothing) {
  Bytes mip;
  {
    ASSERT_TRUE(tblfile::writeMipMap(file("whole.mip"), numberedLevels()));
    mip = readBytes(file("whole.mip"));
  }
  // One byte less than the levels need is enough to make the read fail.
  Bytes shortMip(mip.begin(), mip.end() - 1);
  Bytes noLevels = mip;
  // The mip table starts at file offset 0x400 with its level count. The three damaged copies
  // change one field each and keep the file's full length, so the table check has to catch them,
  // not the read.
  ByteWriter{noLevels}.put16(0x400, 0);
  Bytes outside = mip;
  // Level 1 is 2 x 1 texels, or 8 bytes, so starting at 36 it would end at 44.
  ByteWriter{outside}.put32(0x400 + 16 + 8, 36);  // level 1 would end past the 40 data bytes
  Bytes badCount = mip;
  ByteWriter{badCount}.put16(0x400, 16);
  // The header announces 8 entries but only 3 follow. The RGBA table below needs 8 bytes and gets
  // 5.
  Bytes shortByte = headerBytes(KEXIMG_ONEDBYTE, 1, 8);
  append(shortByte, {1, 2, 3});
  Bytes shortRgba = headerBytes(KEXIMG_ONEDRGBA8, 2, 1);
  append(shortRgba, {1, 2, 3, 4, 5});
  // 32767 x 32767 entries of 4 bytes are 4294705156 bytes, more than a signed 32-bit size can
  // hold. No entries follow the header, and the load must still end as an ordinary read error.
  Bytes hugeRgba = headerBytes(KEXIMG_ONEDRGBA8, 32767, 32767);
  // The picture's pixel is present, so the refusal comes from its format and not from missing
  // data.
  Bytes picture = headerBytes(KEXIMG_RGBA8PIX, 1, 1);
  append(picture, kRed);
  struct Case {
    const char* name;
    Bytes bytes;
    const char* message;
  };
  const Case cases[] = {
      {"short.mip", shortMip, "newRGBA8MipMap: Error reading mip map\n"},
      {"nolevels.mip", noLevels, "newRGBA8MipMap: Error bad mip table in '"},
      {"outside.mip", outside, "newRGBA8MipMap: Error bad mip table in '"},
      {"count.mip", badCount, "newRGBA8MipMap: Error bad mip table in '"},
      {"short.tbl", shortByte, "newByteTable: Error reading byteTable file\n"},
      {"short.rgb", shortRgba, "newRGBA8Table: Error reading rgba8Table file\n"},
      {"huge.rgb", hugeRgba, "newRGBA8Table: Error reading rgba8Table file\n"},
      {"picture.img", picture, "newTable: Illegal table format (1).  Table ignored\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeBytes(file(c.name), c.bytes);
    std::remove(file("messages.log").c_str());
    TableAttr* a = attr(TU_TEXTURE, c.name);
    EXPECT_EQ(load(a, TK_TEXTURE), nullptr);
    // rfind from position 0 tests for a prefix, because some messages go on with the file's name.
    EXPECT_EQ(messages().rfind(c.message, 0), 0u) << messages();
    // A failed load must leave no entry, or the next load of that name would find it.
    EXPECT_EQ(isInDict(tblDictionary(), c.name), nullptr);
  }
  std::remove(file("messages.log").c_str());
  EXPECT_EQ(load(attr(TU_TEXTURE, "nosuch.mip"), TK_TEXTURE), nullptr);
  EXPECT_NE(messages().find("newTable: table file nosuch.mip not found\n"), std::string::npos) << messages();
}

TEST_F(NewTable, ShadersLoadTheirTexturesThroughTheAttribute) {
  ASSERT_TRUE(tblfile::writeMipMap(file("num.mip"), numberedLevels(), 4));
  TableAttr* missing = attr(TU_TEXTURE, "gone.mip");
  TableAttr* texture = attr(TU_TEXTURE, "num.mip");
  // The link from one attribute to the next holds a reference of its own, as does the shader's
  // tableList further down.
  texture->nextAttr = missing;
  takeRef(missing);
  Shader* s = shrig::makeShader({.id = 1, .colour = {9, 9, 9, 9}});
  s->tableList = texture;
  takeRef(texture);
  initTableShader(s, 1, nullptr);
  getShaderTables(s, tblDictionary());
  EXPECT_EQ(s->texList, texture) << "the missing one is left out";
  EXPECT_EQ(texture->nextInList, nullptr);
  EXPECT_EQ(s->features, PARALLEL | TEXTURE | FOOTPRINT);
  // The failure is marked on the attribute itself.
  EXPECT_NE(missing->tdFlags & LOAD_FAILED, 0);
  EXPECT_NE(messages().find("newTable: table file gone.mip not found\n"), std::string::npos);
  // s = 1.0, t = 0: the last texel of level 0's bottom row.
  const Fix1616 uv[2] = {0x10000 << 8, 0}, footprint[2] = {0, 0};
  getTexture(s, uv, footprint);
  // Texel (3, 0) is pixel(7). It replaces the shader's colour of four 9s completely, alpha
  // included.
  EXPECT_EQ(shrig::rgba(s->surfColour), (shrig::Rgba{7, 107, 193, 255}));
  releaseRef(s);
}

TEST_F(NewTable, MipMapForAnotherUseEndsTheProgram) {
  ASSERT_TRUE(tblfile::writeMipMap(file("metal.mip"), numberedLevels()));
  TableAttr* a = attr(TU_METAL, "metal.mip");
  // The block runs in a child process, so its changes to the environment and the error channel do
  // not reach other tests. EXPECT_EXIT matches only standard error, hence the reset of the channel
  // before the load. Unlike a one-dimensional table, a mip map with an unexpected use is not
  // built: the program ends with code 50.
  EXPECT_EXIT(
      {
        unsetenv("ERROR");
        resetErrorChannel();
        load(a, TK_SPOT);
      },
      testing::ExitedWithCode(50), "newRGBA8MipMap: Illegal table use: 6");
}

}  // namespace
