/*
 * Checks three small comparison helpers: a name comparison that ignores ASCII case, a search in a
 * table of integer pairs, and a test of leading bytes. The first two return 0 for success, whereas
 * bytesMatch returns 1 for a match.
 */
#include "runtime/lookup.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

struct NameCmpCase {
  const char* a;
  const char* b;
  // Only 0 or 1, equal or different; the result gives no sort order.
  int want;
  const char* why;
};
// The pairs [ and {, and @ and `, differ by 0x20 just as upper and lower case letters do, so
// folding without a range check would wrongly match them.
constexpr NameCmpCase kNameCases[] = {
    {"display.par", "DISPLAY.PAR", 0, "A-Z fold"},
    {"rend", "rend.env", 1, "a prefix is not equal"},
    {"rend.env", "rend", 1, "nor the other way round"},
    {"", "", 0, "two empty strings"},
    {"\xe4", "\xc4", 1, "only A-Z fold, whatever the locale"},
    {"[", "{", 1, "characters next to the letters are not folded"},
    {"@", "`", 1, "nor these"},
};

TEST(NameCmp, FoldsOnlyAsciiLetters) {
  for (const auto& c : kNameCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(nameCmp(c.a, c.b), c.want);
  }
}

TEST(LookUpII, FindsTheFirstPairOrReports) {
  CapturedMessages messages;
  // Key 5 appears twice, and the earlier pair must win with 50.
  const IIPair table[] = {{5, 50}, {7, 70}, {5, 51}};
  int32_t value = -1;
  EXPECT_EQ(lookUpII(table, 3, 5, &value), 0);
  EXPECT_EQ(value, 50);
  value = -1;
  EXPECT_EQ(lookUpII(table, 3, 9, &value), 1);
  EXPECT_EQ(lookUpII(table, 0, 5, &value), 1) << "count 0 finds nothing";
  EXPECT_EQ(value, -1) << "a miss leaves the output alone";
  EXPECT_EQ(messages.text(), "lookUpII: key 9 not found\nlookUpII: key 5 not found\n");
}

TEST(BytesMatch, ComparesTheFirstNBytes) {
  // The strings differ at the fourth byte, so length 3 matches and 4 does not; length 0 matches
  // without comparing.
  EXPECT_EQ(bytesMatch("abcx", "abcy", 3), 1);
  EXPECT_EQ(bytesMatch("abcx", "abcy", 4), 0);
  EXPECT_EQ(bytesMatch("a", "b", 0), 1);
}

}  // namespace
