// The interactive header change, answered from a file on standard input.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "image/kex_image.h"
#include "tests/image/image_test_support.h"

namespace {

// Runs the change on a fixture header with the given answers, one a line.
Bytes changedHeader(const std::string& answers, const TempDir& dir) {
  writeFile(dir.file("answers.txt"), answers);
  Ref<Image> image(newImage(IMAGE_KIND_KEX));
  KEXHeader* h = asKEX(image.get())->header;
  Bytes fixture = headerBytes(KEXIMG_6LHRUN, 640, 480);
  ByteWriter w{fixture};
  w.putText(0x006, "old label");
  w.putText(0x086, "Jan  2 03:04:05 2024");
  w.putText(0x0BE, "old.map");
  std::copy(fixture.begin(), fixture.end(), h->bytes);
  EXPECT_NE(std::freopen(dir.file("answers.txt").c_str(), "r", stdin), nullptr);
  testing::internal::CaptureStdout();
  KEXchagImage(image.get());
  testing::internal::GetCapturedStdout();
  EXPECT_NE(std::freopen("/dev/null", "r", stdin), nullptr);
  return Bytes(h->bytes, h->bytes + kKexHeaderBytes);
}

TEST(KexChag, EmptyAnswersKeepEveryByte) {
  TempDir dir;
  Bytes before = headerBytes(KEXIMG_6LHRUN, 640, 480);
  Bytes after = changedHeader(std::string(10, '\n'), dir);
  ByteWriter w{before};
  w.putText(0x006, "old label");
  w.putText(0x086, "Jan  2 03:04:05 2024");
  w.putText(0x0BE, "old.map");
  EXPECT_EQ(after, before);
}

TEST(KexChag, AnswersReplaceFields) {
  TempDir dir;
  std::string longLabel(200, 'L');
  Bytes h = changedHeader(longLabel + "\nabc\n-7 rows\n\n12\n22\n100000\n\nnew.map\n", dir);
  KEXHeader header;
  std::copy(h.begin(), h.end(), header.bytes);
  char label[128];
  getKexText(&header, kex_at::label, sizeof label, label);
  EXPECT_EQ(std::string(label), longLabel.substr(0, 127));
  char date[27];
  getKexText(&header, kex_at::date, sizeof date, date);
  EXPECT_STREQ(date, "Jan  2 03:04:05 2024") << "the date after the label stays";
  EXPECT_EQ(kexWidth(&header), 640) << "no number keeps the width";
  EXPECT_EQ(kexHeight(&header), -7);
  EXPECT_EQ(kexXOffset(&header), 0);
  EXPECT_EQ(kexYOffset(&header), 12);
  EXPECT_EQ(kexFormat(&header), 22);
  EXPECT_EQ(kexCMapLen(&header), 100000);
  char name[576];
  getKexText(&header, kex_at::cmapname, sizeof name, name);
  EXPECT_STREQ(name, "new.map");
}

}  // namespace
