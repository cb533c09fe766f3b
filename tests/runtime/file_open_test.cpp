/*
 * Checks opening files by name, with an optional environment variable that names one extra
 * directory. path_open and path_fopen do the search, while openFD, openFP and creatFD also accept
 * "-" for a standard stream and report failures. The tests need a real directory, and the
 * fixture's message capture supplies it.
 */
#include "runtime/file_open.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "test_support.h"

namespace {

class FileOpenTest : public testing::Test {
 protected:
  // Runs after each test, so a directory set by one test cannot help the next one find a file.
  void TearDown() override { unsetenv("TAVELLE_PATH"); }
  CapturedMessages messages_;
};

TEST_F(FileOpenTest, PathVariableNamesOneDirectory) {
  const TempDir& dir = messages_.dir();
  writeFile(dir.file("scene.pac"), "data");
  setenv("TAVELLE_PATH", dir.path().c_str(), 1);
  int fd = path_open("TAVELLE_PATH", "scene.pac", dosf::RDONLY);
  ASSERT_GE(fd, 0);
  char buf[8] = {};
  // Only the 4 bytes of "data" arrive, although 8 are asked for.
  EXPECT_EQ(read(fd, buf, sizeof buf), 4);
  close(fd);
  FILE* fp = path_fopen("TAVELLE_PATH", "scene.pac", "rb");
  ASSERT_NE(fp, nullptr);
  std::fclose(fp);
  EXPECT_EQ(path_open(nullptr, "scene.pac", dosf::RDONLY), -1) << "no path variable: only as given";
}

TEST_F(FileOpenTest, PathIsNotSplitAndAbsoluteNamesSkipIt) {
  const TempDir& dir = messages_.dir();
  writeFile(dir.file("x"), "");
  // The whole value, colon included, is taken as one directory name, so x is not found although
  // the second part holds it.
  setenv("TAVELLE_PATH", ("/nowhere:" + dir.path()).c_str(), 1);
  EXPECT_EQ(path_open("TAVELLE_PATH", "x", dosf::RDONLY), -1) << "one directory, not a list";
  setenv("TAVELLE_PATH", dir.path().c_str(), 1);
  // Joining the directory and "/x" would reach the existing file; the -1 shows that a leading
  // slash prevents the join.
  EXPECT_EQ(path_open("TAVELLE_PATH", "/x", dosf::RDONLY), -1);
  EXPECT_EQ(path_fopen("TAVELLE_PATH", "/x", "r"), nullptr);
}

TEST_F(FileOpenTest, TooLongCombinedPathIsNotTried) {
  const TempDir& dir = messages_.dir();
  // The file really exists, so only the length of directory plus name can make the open fail.
  std::string name(120, 'n');
  writeFile(dir.file(name), "");
  setenv("TAVELLE_PATH", dir.path().c_str(), 1);
  EXPECT_EQ(path_open("TAVELLE_PATH", name.c_str(), dosf::RDONLY), -1);
}

TEST_F(FileOpenTest, DashMeansStandardStreams) {
  EXPECT_EQ(openFD(nullptr, "-", dosf::RDONLY), STDIN_FILENO);
  EXPECT_EQ(openFD(nullptr, "-", dosf::RDONLY | dosf::BINARY), STDIN_FILENO);
  EXPECT_EQ(openFD(nullptr, "-", dosf::WRONLY), STDOUT_FILENO);
  // A null name means the same as "-". The descriptors returned here belong to the process and are
  // not closed by the test.
  EXPECT_EQ(openFD(nullptr, nullptr, dosf::WRONLY | dosf::BINARY), STDOUT_FILENO);
  // One descriptor cannot stand for both input and output, so this is refused with a message.
  EXPECT_EQ(openFD(nullptr, "-", dosf::RDWR), -1);
  EXPECT_EQ(messages_.text(), "openFD: Cannot read and write '-'\n");
  EXPECT_EQ(openFP(nullptr, "-", "rb"), stdin);
  EXPECT_EQ(openFP(nullptr, "-", "w"), stdout);
  EXPECT_EQ(creatFD("-", 0644), STDOUT_FILENO);
}

TEST_F(FileOpenTest, FailuresAreReported) {
  EXPECT_EQ(openFD(nullptr, "/nonexistent/a", dosf::RDONLY), -1);
  EXPECT_EQ(openFP(nullptr, "/nonexistent/b", "r"), nullptr);
  EXPECT_EQ(creatFD("/nonexistent/c", 0644), -1);
  EXPECT_EQ(messages_.text(),
            "openFD: Cannot open file '/nonexistent/a'\n"
            "openFP: Cannot open file '/nonexistent/b'\n"
            "creatFD: Cannot create file '/nonexistent/c'\n");
}

TEST_F(FileOpenTest, CreatTruncatesAndWrites) {
  std::string path = messages_.dir().file("out.bin");
  writeFile(path, "longer old contents");
  // The mode argument carries the binary flag next to the permission bits.
  int fd = creatFD(path.c_str(), 0644 | dosf::BINARY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(write(fd, "new", 3), 3);
  close(fd);
  EXPECT_EQ(readFile(path), "new");
}

}  // namespace
