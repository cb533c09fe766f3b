/*
 * Checks how arguments become a CommandLine, and how filter names and type numbers lead to the
 * rows a filter needs. The command line tests pass their strings through parse(), which calls
 * parseCommandLine with an argument array like main's; the filter tests call the lookups directly.
 * Of these, filterTypeByName takes names and digits, while filterKindByName with false refuses
 * digits such as 0 and 5.
 */
#include "polyscan/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/filter_kinds.h"

namespace {

// The parsed values point into the arguments, which live as long as the test.
CommandLine parse(std::vector<std::string> given) {
  // Growing keep moves the inner vectors but not the strings they own, so pointers from earlier
  // calls stay valid and one test can parse several times.
  static std::vector<std::vector<std::string>> keep;
  keep.push_back(std::move(given));
  auto& args = keep.back();
  // Goes in before the pointers are collected, since an insertion shifts or reallocates the
  // strings.
  args.insert(args.begin(), "polyscan");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  CommandLine cmd;
  parseCommandLine(static_cast<int>(args.size()), argv.data(), &cmd);
  return cmd;
}

TEST(ParseCommandLine, OnlyTheSecondCharacterCounts) {
  CommandLine cmd = parse({"-FVX", "in.pac"});
  EXPECT_EQ(cmd.renderFlags, RF_NO_SPANS);
  cmd = parse({"-F", "-V", "-X", "in.pac"});
  EXPECT_EQ(cmd.renderFlags, RF_NO_SPANS | RF_VERBOSE | RF_NO_DRAW);
}

TEST(ParseCommandLine, PositionalArgumentsMixWithOptions) {
  CommandLine cmd = parse({"-Q", "in.pac", "-T", "My title", "-", "-M", "M=10"});
  EXPECT_STREQ(cmd.inName, "in.pac");
  EXPECT_STREQ(cmd.outName, "-") << "a lone dash is positional";
  EXPECT_STREQ(cmd.title, "My title");
  EXPECT_STREQ(cmd.matchString, "M=10");
  EXPECT_TRUE(cmd.quitOnKey);
  EXPECT_FALSE(cmd.filterGiven);
}

TEST(ParseCommandLine, ValuesAndClamps) {
  // shrink is held to 0 to 13, so 20 gives 13 and -1 gives 0. Text without digits counts as 0 yet
  // still sets shrinkGiven, and a number too big for an integer ends at the upper limit.
  struct Case {
    std::vector<std::string> args;
    int32_t shrink;
  } cases[] = {{{"-k", "20"}, 13}, {{"-k", "-1"}, 0}, {{"-k", "7"}, 7}, {{"-k", "x"}, 0},
               {{"-k", "99999999999999999999"}, 13}};
  for (auto& c : cases) {
    auto args = c.args;
    args.push_back("in.pac");
    CommandLine cmd = parse(args);
    EXPECT_TRUE(cmd.shrinkGiven);
    EXPECT_EQ(cmd.shrink, c.shrink) << c.args[1];
  }
  // Both -r and -o take two values even when these start with a dash, so -32767 and -3 are read as
  // numbers, not as options.
  CommandLine cmd = parse({"in.pac", "-r", "-32767", "32767", "-o", "12abc", "-3"});
  EXPECT_EQ(cmd.xRes, -32767);
  EXPECT_EQ(cmd.yRes, 32767);
  EXPECT_EQ(cmd.xOff, 12) << "atoi stops at the first non-digit";
  EXPECT_EQ(cmd.yOff, -3);
}

TEST(FiltertypeByName, NamesAndDigitsAreCaseSensitive) {
  struct Case {
    const char* name;
    bool ok;
    int16_t type;
  } cases[] = {{"NULL", true, -1}, {"NHNV", true, 0}, {"0", true, 0}, {"AHNV", true, 1},
               {"1", true, 1},     {"AHSV", true, 2}, {"2", true, 2}, {"3", true, 3},
               {"4", true, 4},     {"ahsv", false, 0}, {"BOX4", true, 5}, {"5", true, 5},
               {"BOX16", true, 6}, {"6", true, 6},     {"BOX4F", true, 7}, {"7", true, 7},
               {"BOX16F", true, 8}, {"8", true, 8},    {"box4", false, 0}, {"BOX8", false, 0},
               {"9", false, 0},    {"", false, 0}};
  for (const auto& c : cases) {
    int16_t type = 99;
    EXPECT_EQ(filterTypeByName(c.name, &type), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(type, c.type) << c.name;
    }
  }
}

// display.par names the types by name only; its "3" and "4" are names.
TEST(FilterKinds, ParameterFileTakesNamesOnly) {
  EXPECT_EQ(filterKindByName("AHSV", false)->type, 2);
  EXPECT_EQ(filterKindByName("4", false)->type, 4);
  EXPECT_EQ(filterKindByName("BOX16F", false)->type, 8);
  for (const char* digits : {"0", "1", "2", "5", "8"}) EXPECT_EQ(filterKindByName(digits, false), nullptr) << digits;
}

// For 10 image rows, 21 is 2 * 10 + 1, 31 is 3 * 10 + 1 and 43 is 4 * 10 + 3, while types 5 to 8
// take plain multiples, 4 or 16 times the rows. Types 9 and -2 show the values of type 1.
TEST(FilterKinds, RowsOfEachKind) {
  struct Case {
    int16_t type;
    int32_t internalFor10;
    int16_t rowSets, wideSets, coverBits;
    bool centred;
  } cases[] = {{-1, 10, 0, 0, 4, false}, {0, 10, 0, 0, 0, false},  {1, 10, 0, 0, 4, false},
               {2, 21, 1, 0, 4, false},  {3, 31, 1, 0, 4, false},  {4, 43, 2, 0, 4, false},
               {5, 40, 0, 1, 4, true},   {6, 160, 0, 1, 4, true},  {7, 40, 0, 1, 8, true},
               {8, 160, 0, 1, 8, true},  {9, 10, 0, 0, 4, false},  {-2, 10, 0, 0, 4, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const FilterKind* kind = filterKindOf(c.type);
    EXPECT_EQ(internalRows(kind, 10), c.internalFor10);
    EXPECT_EQ(kind->rowSets, c.rowSets);
    EXPECT_EQ(kind->wideSets, c.wideSets);
    EXPECT_EQ(kind->coverBits, c.coverBits);
    EXPECT_EQ(kind->centred, c.centred);
  }
  EXPECT_EQ(filterKindOf(9), filterKindOf(1)) << "an unknown type works as AHNV";
}

}  // namespace
