/*
 * Checks a settings lookup that asks the process environment first, then a text file of name and
 * value lines, and gives null when neither has the name. The fixture points the lookup at a path
 * in a scratch directory. Tests rewrite that file between lookups and expect the new contents, so
 * a result may not be remembered from an earlier call.
 */
#include "runtime/settings.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include "test_support.h"

namespace {

class SettingsTest : public testing::Test {
 protected:
  // The file is not created here, so a test that writes nothing sees a missing file. A value
  // inherited from the shell would hide the file, hence the unsetenv.
  void SetUp() override {
    path_ = dir_.file("rend.env");
    setSettingsFilePath(path_.c_str());
    unsetenv("TAVELLE_T1");
  }
  void TearDown() override {
    unsetenv("TAVELLE_T1");
    setSettingsFilePath(nullptr);
  }
  TempDir dir_;
  std::string path_;
};

TEST_F(SettingsTest, DefaultFileIsAtTheRoot) {
  setSettingsFilePath(nullptr);
  EXPECT_STREQ(settingsFilePath(), "/rend.env");
}

TEST_F(SettingsTest, EnvironmentWinsOverTheFile) {
  writeFile(path_, "TAVELLE_T1 from-file\n");
  EXPECT_STREQ(ourGetEnv("TAVELLE_T1"), "from-file");
  setenv("TAVELLE_T1", "from-env", 1);
  EXPECT_STREQ(ourGetEnv("TAVELLE_T1"), "from-env");
}

struct LineCase {
  const char* contents;
  const char* want;  // null: not found
  const char* why;
};
const LineCase kLineCases[] = {
    {"   \n\n  TAVELLE_T1 \t /data/pac  \n", "/data/pac  ", "leading blanks skipped, trailing kept"},
    {"TAVELLE_T1\n", "", "a name alone gives an empty value"},
    {"tavelle_t1 x\n", nullptr, "names are case-sensitive"},
    {"TAVELLE_T1X y\nTAVELLE_T1 z\n", "z", "a longer name is another name"},
    {"TAVELLE_T1 crlf\r\n", "crlf", "text mode: CR LF is a line end"},
    {"TAVELLE_T1 first\nTAVELLE_T1 second\n", "first", "the first line wins"},
    {"OTHER 1\n", nullptr, "absent"},
    {"TAVELLE_T1 no-newline", "no-newline", "last line without new line"},
};

TEST_F(SettingsTest, ReadsTheFileLineByLine) {
  for (const auto& c : kLineCases) {
    SCOPED_TRACE(c.why);
    writeFile(path_, c.contents);
    const char* got = ourGetEnv("TAVELLE_T1");
    if (c.want == nullptr) {
      EXPECT_EQ(got, nullptr);
    } else {
      ASSERT_NE(got, nullptr);
      EXPECT_STREQ(got, c.want);
    }
  }
}

TEST_F(SettingsTest, LongLinesReadAsSeveral) {
  std::string longValue(200, 'a');
  // The first read takes "OTHER " and 121 of the letters. The second starts with the other 79, so
  // the name it sees is a run of letters and not TAVELLE_T1.
  writeFile(path_, "OTHER " + longValue + " TAVELLE_T1 tail\n");
  EXPECT_EQ(ourGetEnv("TAVELLE_T1"), nullptr) << "the rest of a long line is not a new name";
  writeFile(path_, std::string(127, 'b') + "TAVELLE_T1 v\n");
  ASSERT_NE(ourGetEnv("TAVELLE_T1"), nullptr) << "127 characters fill one read, the rest is a line";
  EXPECT_STREQ(ourGetEnv("TAVELLE_T1"), "v");
}

TEST_F(SettingsTest, MissingFileOrNameGivesNullAndClosesTheFile) {
  EXPECT_EQ(ourGetEnv("TAVELLE_T1"), nullptr);
  EXPECT_EQ(ourGetEnv(nullptr), nullptr);
  writeFile(path_, "OTHER 1\n");
  // open returns the lowest free descriptor, so equal numbers before and after show that the
  // lookup closed its file.
  int before = open("/dev/null", O_RDONLY);
  close(before);
  EXPECT_EQ(ourGetEnv("TAVELLE_T1"), nullptr);
  int after = open("/dev/null", O_RDONLY);
  close(after);
  EXPECT_EQ(before, after) << "no descriptor left open";
  EXPECT_STREQ(getDefault("TAVELLE_T1", "dflt"), "dflt");
  EXPECT_STREQ(getDefault("OTHER", "dflt"), "1");
}

}  // namespace
