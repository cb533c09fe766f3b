/*
 * Checks how a match string becomes the value, mask and sense of a PacketMatch, and how matchTag
 * applies them to a packed tag. The tables drive initMatch over accepted and rejected strings, and
 * the last test compares matchTag with conditions computed directly from the tag bits.
 */
#include "scene/packet_match.h"

#include <gtest/gtest.h>

namespace {

struct ParseCase {
  const char* text;
  uint32_t value;
  uint32_t mask;
  int16_t sense;
};
// M fills bits 0 to 7, m bits 8 to 15 and v bits 16 to 31. For M=10/15 m=2 the value is 0x0a |
// 0x200 = 0x20a and the mask 0x0f | 0xff00 = 0xff0f. A leading ^ gives sense 0.
constexpr ParseCase kValid[] = {
    {"M=10", 10, 0xff, 1},
    {"^M=10", 10, 0xff, 0},
    {"M=16 m=1", 0x110, 0xffff, 1},
    {"major=16,minor=1", 0x110, 0xffff, 1},
    {"v=-2", 0xfffe0000, 0xffff0000, 1},
    {"value=3/1", 0x10000, 0x10000, 1},
    {"M=10/0", 0, 0, 1},           // the number is kept masked
    {"M=7 M=9", 9, 0xff, 1},       // a later word wins
    {"M=10/15 m=2", 0x20a, 0xff0f, 1},
    {"\"M=12\" m=0", 12, 0xffff, 1},  // words may be quoted
    {"M=300", 300 & 0xff, 0xff, 1},
};

TEST(InitMatch, ParsesWordsIntoMaskedFields) {
  for (const auto& c : kValid) {
    SCOPED_TRACE(c.text);
    PacketMatch m;
    ASSERT_EQ(initMatch(&m, c.text), 0);
    EXPECT_EQ(m.value, c.value);
    EXPECT_EQ(m.mask, c.mask);
    EXPECT_EQ(m.sense, c.sense);
  }
}

constexpr const char* kInvalid[] = {
    "", "^", "-", "-M=10", "M", "Q=3", "M=", "M=x", "M=10/", "M=1/z", "M=10 m",
    "M=1 M=1 M=1 M=1 M=1 M=1 M=1 M=1 M=1 M=1 M=1",  // an eleventh word would be dropped
    "   ",
};

TEST(InitMatch, RejectsInvalidStrings) {
  for (const char* text : kInvalid) {
    SCOPED_TRACE(text);
    PacketMatch m;
    EXPECT_EQ(initMatch(&m, text), 1);
  }
}

TEST(MatchTag, SelectsByMatchAndSense) {
  PacketMatch all, vl, notVl, everyMajor, facets;
  // A null string is accepted and selects everything, whereas an empty one is an error.
  ASSERT_EQ(initMatch(&all, nullptr), 0);
  ASSERT_EQ(initMatch(&vl, "M=10"), 0);
  ASSERT_EQ(initMatch(&notVl, "^M=10"), 0);
  ASSERT_EQ(initMatch(&everyMajor, "M=10/0"), 0);
  ASSERT_EQ(initMatch(&facets, "M=16 m=1"), 0);
  const uint32_t tags[] = {makeTag(10, 0, 0), makeTag(10, 3, -1), makeTag(9, 0, 0), makeTag(16, 1, 4),
                           makeTag(16, 0, 0), makeTag(255, 0, 0)};
  for (uint32_t tag : tags) {
    SCOPED_TRACE(tag);
    bool isVl = (tag & 0xff) == 10;
    EXPECT_TRUE(matchTag(all, tag));
    EXPECT_TRUE(matchTag(everyMajor, tag));
    EXPECT_EQ(matchTag(vl, tag), isVl);
    EXPECT_EQ(matchTag(notVl, tag), !isVl);
    EXPECT_EQ(matchTag(facets, tag), (tag & 0xffff) == 0x110);
  }
}

}  // namespace
