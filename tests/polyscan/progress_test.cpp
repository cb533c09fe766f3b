/*
 * Feeds internal rows to the progress reporter one by one and compares the whole captured text
 * with an expected string. That string comes from a second helper that uses the same line format,
 * so a lost, repeated or misplaced report fails the comparison, and so does a lost blanking line
 * at the end.
 */
#include "polyscan/progress.h"

#include <gtest/gtest.h>

#include "display/filter_kinds.h"
#include "tests/runtime/test_support.h"

namespace {

// Runs an internal-row loop as the scan loop does and returns the report.
std::string reportRows(const char* interval, int32_t internalHeight, int16_t filtertype) {
  CapturedMessages messages;
  ProgressState progress;
  initProgress(&progress, interval);
  const FilterKind* kind = filterKindOf(filtertype);
  for (int32_t done = 1; done <= internalHeight; ++done) rptInternalRow(&progress, done, internalHeight, kind);
  freeProgress(&progress);
  return messages.text();
}

std::string lines(std::initializer_list<int> numbers) {
  std::string s;
  char buf[32];
  for (int n : numbers) {
    std::snprintf(buf, sizeof buf, "Scan line: %4d\r", n);
    s += buf;
  }
  // The closing blanks are wider than the 15 characters of a report with a four-digit number.
  return s + "                 \r";
}

TEST(Progress, EveryIntervalAndTheLastLine) {
  EXPECT_EQ(reportRows("10", 100, 1), lines({10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
  EXPECT_EQ(reportRows("4", 10, 0), lines({4, 8, 10})) << "the last line is always reported";
}

TEST(Progress, NothingWithoutAnInterval) {
  EXPECT_EQ(reportRows(nullptr, 100, 1), "");
  EXPECT_EQ(reportRows("0", 100, 1), "");
}

TEST(Progress, VerticalFiltersReportOutputLines) {
  // Output height 5: internal heights 2H+1, 3H+1 and 4H+3.
  EXPECT_EQ(reportRows("1", 11, 2), lines({1, 2, 3, 4, 5}));
  EXPECT_EQ(reportRows("1", 16, 3), lines({1, 2, 3, 4, 5}));
  EXPECT_EQ(reportRows("1", 23, 4), lines({1, 2, 3, 4, 5}));
  // Five output lines at interval 2 give 2 and 4, then 5 as the last line.
  EXPECT_EQ(reportRows("2", 23, 4), lines({2, 4, 5}));
}

}  // namespace
