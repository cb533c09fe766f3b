// The runtime as built for the 16-bit capture tool.
#include <gtest/gtest.h>

#include <regex>

#include "runtime/at_args.h"
#include "runtime/error.h"
#include "runtime/memory.h"
#include "runtime/timer.h"
#include "../runtime/test_support.h"

namespace {

// A string argument takes as much room as a long here, and a float is passed as an 8-byte double.
TEST(Word16, IntArgumentsTakeTwoBytes) {
  EXPECT_EQ(fmtArgBytes('i'), 2);
  EXPECT_EQ(fmtArgBytes('l'), 4);
  EXPECT_EQ(fmtArgBytes('s'), 4);
  EXPECT_EQ(fmtArgBytes('f'), 8);
}

TEST(Word16, DateHasBlankPaddedHoursAndNoNewLine) {
  std::string d = asciiDate();
  // Hours below ten start with a blank, so nine o'clock reads " 9" and not "09".
  EXPECT_TRUE(std::regex_match(d, std::regex(R"([A-Z][a-z]{2} [ 123]\d [ 12]\d:\d\d:\d\d \d{4})")))
      << d;
}

TEST(Word16DeathTest, LargestRequestIs65500) {
  EXPECT_EQ(maxRequestBytes(), 65500u);
  // The limit itself is accepted and one byte more ends the program.
  EXPECT_EQ(getBytesTrap("x", "buffer", 65500), 0);
  EXPECT_EXIT(getLBytes(65501), testing::ExitedWithCode(1),
              "getLBytes: 65501 byte buffer exceeds 65500 byte maximum!");
}

TEST(Word16DeathTest, BlocksAbove64KCannotBeHad) {
  EXPECT_EXIT(getBytes(70000), testing::ExitedWithCode(1),
              "getBytes: error allocating 70000 byte buffer");
}

TEST(Word16DeathTest, ArgumentFilesAbove32767BytesAreRefused) {
  TempDir dir;
  // 32767 is the largest signed 16-bit value, so the two files sit on either side of it.
  writeFile(dir.file("big"), std::string(32768, 'a'));
  writeFile(dir.file("fits"), std::string(32767, 'b'));
  std::string prog = "prog", at = "-@", fits = dir.file("fits"), big = dir.file("big");
  char* ok[] = {prog.data(), at.data(), fits.data(), nullptr};
  int argc = 3;
  char** v = ok;
  initAtArgs(&argc, &v, "snapwin", nullptr);
  // The option and its file name give way to the single long word in the file, so three arguments
  // become two.
  EXPECT_EQ(argc, 2);
  freeAtArgs();
  char* bad[] = {prog.data(), at.data(), big.data(), nullptr};
  // The first call changed argc, so the failing call gets its own count and vector.
  int n = 3;
  char** w = bad;
  EXPECT_EXIT(initAtArgs(&n, &w, "snapwin", nullptr), testing::ExitedWithCode(13),
              "is larger than 32767 bytes");
}

TEST(Word16, TimeOfDayClockAdvances) {
  initTime();
  uint32_t t0 = getTime();
  waitTime(2);
  EXPECT_GE(getTime() - t0, 2u);
  // A day has 24 * 60 * 60 * 100 = 8640000 hundredths of a second.
  EXPECT_LT(getTime(), 8640000u);
}

}  // namespace
