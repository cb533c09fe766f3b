// The interactive header change, answered from a file on standard input.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "image/kex_image.h"
#include "tests/image/image_test_support.h"

namespace {

// Runs the change on a fixture header with the given answers, one a line;
// the change's result goes to *result when asked for.
Bytes changedHeader(const std::string& answers, const TempDir& dir, int* result = nullptr) {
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
  const int r = KEXchagImage(image.get());
  if (result != nullptr) *result = r;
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

// Boundary plan: each number field takes the ends of its range and refuses
// one past them; a refused answer keeps its field, the later answers are
// still read, and the change reports the refusal.
struct RangeCase {
  int line;  // answer line: 1 X size, 2 Y size, 3 X offset, 4 Y offset, 5 format, 6 cmaplen, 7 cmapptr
  const char* answer;
  bool taken;
  const char* message;
};

TEST(KexChag, NumbersMustFitTheirFields) {
  const RangeCase cases[] = {
      {1, "32767", true, ""},
      {1, "100000", false, "KEXchagImage: X size '100000' does not fit its field (-32768 to 32767)\n"},
      {2, "-32768", true, ""},
      {2, "-32769", false, "KEXchagImage: Y size '-32769' does not fit its field (-32768 to 32767)\n"},
      {3, "65536 px", false, "KEXchagImage: X offset '65536 px' does not fit its field (-32768 to 32767)\n"},
      {5, "40000", false, "KEXchagImage: format '40000' does not fit its field (-32768 to 32767)\n"},
      {6, "-2147483648", true, ""},
      {6, "5000000000", false,
       "KEXchagImage: cmaplen '5000000000' does not fit its field (-2147483648 to 2147483647)\n"},
      {7, "99999999999999999999", false,
       "KEXchagImage: cmapptr '99999999999999999999' does not fit its field (-2147483648 to 2147483647)\n"},
  };
  const size_t fieldAt[] = {0, kex_at::width, kex_at::height, kex_at::xoffset, kex_at::yoffset,
                            kex_at::format, kex_at::cmaplen, kex_at::cmapptr};
  const Bytes fixture = headerBytes(KEXIMG_6LHRUN, 640, 480);
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.answer);
    TempDir dir;
    // An empty label, the seven numbers, and a cmapname that is still taken.
    std::string answers = "\n";
    for (int line = 1; line <= 7; ++line) answers += (line == c.line ? std::string(c.answer) : "") + "\n";
    answers += "later.map\n";
    CapturedMessages messages;
    int result = -1;
    const Bytes h = changedHeader(answers, dir, &result);
    EXPECT_EQ(messages.text(), c.message);
    EXPECT_EQ(result, c.taken ? 0 : 1);
    const size_t at = fieldAt[c.line];
    const int64_t stored = c.line >= 6 ? int64_t{le::loadI32(h.data(), at)} : int64_t{le::loadI16(h.data(), at)};
    const int64_t before =
        c.line >= 6 ? int64_t{le::loadI32(fixture.data(), at)} : int64_t{le::loadI16(fixture.data(), at)};
    EXPECT_EQ(stored, c.taken ? std::atoll(c.answer) : before);
    KEXHeader header;
    std::copy(h.begin(), h.end(), header.bytes);
    char name[576];
    getKexText(&header, kex_at::cmapname, sizeof name, name);
    EXPECT_STREQ(name, "later.map");
  }
}

}  // namespace
