// Outputs made under temporary names beside their final ones: what a
// commit replaces and what it leaves alone, and what the exit routines and
// signals clear.
#include "platform/temp_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>

#include "tests/runtime/test_support.h"

namespace {

namespace fs = std::filesystem;

size_t entries(const std::string& dir) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++n;
  return n;
}

bool put(int fd, const std::string& bytes) {
  return write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

TEST(TempFile, CommitRenamesIntoPlaceAndReplacesALinkNotItsTarget) {
  TempDir dir;
  const std::string victim = dir.file("victim"), out = dir.file("out.6tv");
  writeFile(victim, "precious");
  ASSERT_EQ(symlink(victim.c_str(), out.c_str()), 0);
  TempFile f;
  ASSERT_EQ(createTempFile(out.c_str(), &f), 0);
  const std::string temp = tempFileName(&f);
  EXPECT_EQ(temp.rfind(dir.file(".out.6tv.tmp."), 0), 0u) << temp;
  EXPECT_EQ(tempFileDescriptor(temp.c_str()), f.fd);
  ASSERT_TRUE(put(f.fd, "picture"));
  ASSERT_EQ(commitTempFile(&f), 0);
  close(f.fd);
  EXPECT_EQ(readFile(out), "picture");
  EXPECT_FALSE(fs::is_symlink(out));
  EXPECT_EQ(readFile(victim), "precious");
  EXPECT_EQ(entries(dir.path()), 2u) << "no temporary file left";
  EXPECT_EQ(tempFileDescriptor(temp.c_str()), -1);
}

// A device named as the output is written as it is: renaming over it
// (as root, over /dev/null) would replace the device.
TEST(TempFile, DeviceIsWrittenInPlaceAndADirectoryIsRefused) {
  TempFile f;
  ASSERT_EQ(createTempFile("/dev/null", &f), 0);
  EXPECT_STREQ(tempFileName(&f), "/dev/null");
  ASSERT_TRUE(put(f.fd, "gone"));
  EXPECT_EQ(commitTempFile(&f), 0);
  close(f.fd);
  struct stat st{};
  ASSERT_EQ(lstat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));

  TempDir dir;
  TempFile d;
  EXPECT_EQ(createTempFile(dir.path().c_str(), &d), EISDIR);
  EXPECT_EQ(createTempFile((dir.path() + "/").c_str(), &d), EISDIR);
  EXPECT_EQ(createTempFile(dir.file("no/such/dir/out.png").c_str(), &d), ENOENT);
  EXPECT_EQ(entries(dir.path()), 0u);
}

// A failed write through another descriptor of the same file is still
// that output's; the exit routine's clean-up removes every temporary file
// and directory.
TEST(TempFile, FailuresAreTracedToTheOutputAndEverythingIsDiscarded) {
  TempDir dir;
  TempFile f;
  ASSERT_EQ(createTempFile(dir.file("a.png").c_str(), &f), 0);
  const char* name = nullptr;
  int err = 0;
  EXPECT_FALSE(tempWriteFailure(&name, &err));
  const int other = dup(f.fd);
  noteWriteFailure(other, ENOSPC);
  close(other);
  ASSERT_TRUE(tempWriteFailure(&name, &err));
  EXPECT_EQ(std::string(name), dir.file("a.png"));
  EXPECT_EQ(err, ENOSPC);

  const std::string tables = dir.file("tables");
  fs::create_directories(tables + "/deeper");
  writeFile(tables + "/t0.mip", "x");
  writeFile(tables + "/deeper/t1.mip", "x");
  ASSERT_EQ(registerTempDir(tables.c_str()), 0);
  discardAllTempFiles();
  close(f.fd);
  EXPECT_FALSE(tempWriteFailure(&name, &err));
  EXPECT_EQ(entries(dir.path()), 0u);
}

// TERM in the middle of writing: the temporary files and directories go,
// and the process ends by the signal.
TEST(TempFile, SignalRemovesTemporariesAndEndsByTheSignal) {
  TempDir dir;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    installTempFileCleanup();
    TempFile f;
    if (createTempFile(dir.file("out.6tv").c_str(), &f) != 0) _exit(1);
    fs::create_directory(dir.file("tables"));
    writeFile(dir.file("tables/t.mip"), "x");
    registerTempDir(dir.file("tables").c_str());
    raise(SIGTERM);
    _exit(2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(entries(dir.path()), 0u);
}

}  // namespace
