/*
 * Checks splitting one text into arguments, either by the built-in rules for blanks, commas and
 * quotes or by separators the caller names. getArg takes a single argument, while getArgv and
 * getArgw fill an array of pointers, end it with null and return the count.
 */
#include "runtime/get_args.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace {

using Args = std::vector<std::string>;

Args splitAll(const char* text, int maximum = 16) {
  // Splitting needs writable text, and copy must outlive the pointers in out until the strings are
  // built from them.
  std::string copy = text;
  // One slot more than maximum, for the closing null.
  std::vector<char*> out(static_cast<size_t>(maximum) + 1, nullptr);
  int n = getArgv(copy.data(), maximum, out.data());
  EXPECT_EQ(out[static_cast<size_t>(n)], nullptr);
  return Args(out.begin(), out.begin() + n);
}

struct SplitCase {
  const char* text;
  int maximum;
  Args want;
  const char* why;
};

TEST(GetArgs, SplitsOptionValues) {
  // A comma with blanks around it is one separator, so "a ,b" gives two arguments, but each
  // further comma adds an empty one: "a,,b" gives three.
  const SplitCase cases[] = {
      {"a, b,c d", 16, {"a", "b", "c", "d"}, "comma and blank, comma, blank"},
      {"a,,b", 16, {"a", "", "b"}, "two commas give an empty argument"},
      {"  lead\ttab", 16, {"lead", "tab"}, "leading blanks and tabs"},
      {"\"x y\",z", 16, {"x y", "z"}, "quoted argument with a blank"},
      {"\"q\"dropped,next", 16, {"q", "next"}, "text after the closing quote is dropped"},
      {"a,b", 1, {"a"}, "the maximum stops early"},
      {"one\ntwo", 16, {"one"}, "a new line ends the text"},
      {"", 16, {}, "empty text"},
      {"a ,b", 16, {"a", "b"}, "blank then one comma"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(splitAll(c.text, c.maximum), c.want);
  }
}

TEST(GetArgs, MissingClosingQuote) {
  CapturedMessages messages;
  std::string text = "\"open";
  char* arg = nullptr;
  EXPECT_EQ(getArg(text.data(), &arg), nullptr);
  EXPECT_EQ(arg, nullptr);
  EXPECT_EQ(messages.text(), "error: missing closing quote in argument\n");
}

TEST(GetArgs, NullTextGivesNothing) {
  // Starts as a non-null value, so the check below proves that getArg stored null.
  char* arg = reinterpret_cast<char*>(1);
  EXPECT_EQ(getArg(nullptr, &arg), nullptr);
  EXPECT_EQ(arg, nullptr);
}

// Unlike commas, repeated or leading caller separators give no empty arguments: the text has five
// slashes but three names.
TEST(GetArgs, CallerSeparators) {
  std::string text = "//usr//local/bin";
  char* out[8];
  int n = getArgw(text.data(), 7, out, "/");
  ASSERT_EQ(n, 3);
  EXPECT_STREQ(out[0], "usr");
  EXPECT_STREQ(out[1], "local");
  EXPECT_STREQ(out[2], "bin");
  EXPECT_EQ(out[3], nullptr);
}

}  // namespace
