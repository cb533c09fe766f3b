/*
 * Checks stamp lines, the text forms of time and date, and waiting. The stamp tests set or clear
 * STAMP before initTime, then capture both standard streams to see where the line went.
 */
#include "runtime/timer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>

#include "runtime/memory.h"
#include "test_support.h"

namespace {

class TimerTest : public testing::Test {
 protected:
  // No test writes none.env, so a settings file on the machine cannot supply values.
  void SetUp() override { setSettingsFilePath(dir_.file("none.env").c_str()); }
  void TearDown() override {
    unsetenv("STAMP");
    resetTimer();
    setSettingsFilePath(nullptr);
  }
  TempDir dir_;
};

TEST_F(TimerTest, StampOffWhenUnset) {
  unsetenv("STAMP");
  initTime();
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  stamp("label");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(TimerTest, StampLineFormatAndDestination) {
  struct Case {
    const char* value;
    // Only the all-lower and all-upper spellings choose standard output. Other values, mixed case
    // included, turn stamping on but send it to standard error.
    bool toStdout;
  } cases[] = {{"stdout", true}, {"STDOUT", true}, {"yes", false}, {"Stdout", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    setenv("STAMP", c.value, 1);
    initTime();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    stamp("newSkeleton");
    stamp(nullptr);
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    const std::string& got = c.toStdout ? out : err;
    EXPECT_EQ(c.toStdout ? err : out, "");
    // The second line comes from the null label, which drops the comma and the two blanks as well
    // as the text.
    std::regex line(R"( {0,3}\d+\.\d\d secs: +\d+ curr, +\d+ high,  newSkeleton\n)"
                    R"( {0,3}\d+\.\d\d secs: +\d+ curr, +\d+ high\n)");
    EXPECT_TRUE(std::regex_match(got, line)) << got;
  }
}

TEST_F(TimerTest, StampShowsMemoryCounters) {
  setenv("STAMP", "STDOUT", 1);
  initTime();
  // The block stays allocated until the stamp is captured, so the counters read for the expected
  // text still hold when stamp prints them.
  void* block = getBytes(1000);
  char want[64];
  std::snprintf(want, sizeof want, "%8ld curr, %8ld high,  x\n", static_cast<long>(byteCnt()),
                static_cast<long>(highCnt()));
  testing::internal::CaptureStdout();
  stamp("x");
  std::string got = testing::internal::GetCapturedStdout();
  freeBytes(block);
  EXPECT_NE(got.find(want), std::string::npos) << got;
}

TEST_F(TimerTest, AsciiTimeHasTwoDecimals) {
  initTime();
  std::string t = asciiTime();
  // Short times are padded on the left to seven characters: 0.00 gets three blanks.
  EXPECT_EQ(t.size(), 7u);
  EXPECT_TRUE(std::regex_match(t, std::regex(R"( *\d+\.\d\d)"))) << t;
}

TEST_F(TimerTest, AsciiDateIsCtimeWithoutWeekday) {
  std::string d = asciiDate();
  EXPECT_TRUE(std::regex_match(d, std::regex(R"([A-Z][a-z]{2} [ 123]\d \d\d:\d\d:\d\d \d{4}\n)")))
      << d;
}

TEST_F(TimerTest, WaitTimeWaitsAtLeastThatLong) {
  initTime();
  uint32_t before = getTime();
  waitTime(0);
  waitTime(-5);
  // One tick is allowed because the clock may step between the two readings.
  EXPECT_LE(getTime() - before, 1u) << "n < 1 returns at once";
  waitTime(3);
  EXPECT_GE(getTime() - before, 3u);
}

}  // namespace
