/*
 * Checks item streams over POSIX file descriptors, for writing and for reading. A stream gets its
 * buffer size first and is then attached to an open descriptor with an item limit; tests that want
 * no cut-off pass 0. Items come one at a time as pointers, and null marks the end of the input.
 * Tests that close the descriptor themselves free the stream first.
 */
#include "scene/file_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/memory.h"
#include "tests/scene/stream_test_support.h"

namespace {

constexpr int32_t kItem = 4;

int createFile(const std::string& path) { return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600); }

// Writes count items (item i holds i in each byte) through a stream of numItems.
void writeItems(const std::string& path, int32_t numItems, int32_t count, int32_t limit) {
  int fd = createFile(path);
  FileStream* fs = newFileStream(numItems, kItem);
  openFileStream(fs, fd, limit);
  for (int32_t i = 0; i < count; ++i) std::memset(putFileItem(fs), i, kItem);
  // Items may still sit in the buffer after the loop, so the file is complete only after this
  // flush.
  EXPECT_EQ(fs->flush(fs, 1), nullptr);
  freeFileStream(fs);
  ::close(fd);
}

TEST(FileStream, WriteReadRoundTripAcrossBufferLoads) {
  TempDir dir;
  uint32_t before = byteCnt();
  writeItems(dir.file("items"), 3, 10, 0);
  std::string bytes = readFile(dir.file("items"));
  ASSERT_EQ(bytes.size(), 40u);
  int fd = ::open(dir.file("items").c_str(), O_RDONLY);
  // Four items per load against three while writing, so buffer boundaries fall on different items
  // on the two sides.
  FileStream* fs = newFileStream(4, kItem);
  openFileStream(fs, fd, 0);
  for (int i = 0; i < 10; ++i) {
    uint8_t* item = getFileItem(fs);
    ASSERT_NE(item, nullptr) << i;
    EXPECT_EQ(item[0], i);
    EXPECT_EQ(item[3], i);
  }
  EXPECT_EQ(getFileItem(fs), nullptr);
  EXPECT_EQ(fs->position, 10);
  freeFileStream(fs);
  ::close(fd);
  EXPECT_EQ(byteCnt(), before);
}

TEST(FileStream, FinalFlushWithNothingWrittenWritesNothing) {
  TempDir dir;
  writeItems(dir.file("none"), 8, 0, 0);
  EXPECT_EQ(readFile(dir.file("none")), "");
}

TEST(FileStream, WritingPastTheLimitIsCut) {
  TempDir dir;
  CapturedMessages log;
  writeItems(dir.file("cut"), 4, 10, 6);
  EXPECT_EQ(readFile(dir.file("cut")).size(), 6u * kItem);
  // rfind from position 0 matches a prefix only, so further text after this line is allowed.
  EXPECT_EQ(log.text().rfind("fileFlush: Attempt to write past EOS\n", 0), 0u) << log.text();
}

TEST(FileStream, TrailingPartialItemIsCarriedThenReported) {
  TempDir dir;
  InputFile in(dir, "odd", std::string(10, 'a'));  // two items and two bytes
  FileStream* fs = newFileStream(8, kItem);
  openFileStream(fs, in.fd(), 0);
  CapturedMessages log;
  EXPECT_NE(getFileItem(fs), nullptr);
  EXPECT_NE(getFileItem(fs), nullptr);
  // Ten bytes make two items of four; the two left over are kept for a read that might complete
  // them.
  EXPECT_EQ(fs->partCnt, 2);
  EXPECT_EQ(getFileItem(fs), nullptr);
  EXPECT_EQ(log.text(), "fileFill: extra bytes at EOF\n");
  freeFileStream(fs);
}

TEST(FileStream, ItemsSplitOverShortReadsAreJoined) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::write(fds[1], "abcdef", 6), 6);  // one item and a half so far
  FileStream* fs = newFileStream(8, kItem);
  openFileStream(fs, fds[0], 0);
  uint8_t* first = getFileItem(fs);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(first), 4), "abcd");
  ASSERT_EQ(::write(fds[1], "gh", 2), 2);
  ::close(fds[1]);
  uint8_t* second = getFileItem(fs);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(second), 4), "efgh");
  // The write end is closed by now, so this read meets end of file instead of blocking on the
  // pipe.
  EXPECT_EQ(getFileItem(fs), nullptr);
  freeFileStream(fs);
  ::close(fds[0]);
}

TEST(FileStream, BadSizesGiveNoStream) {
  CapturedMessages log;
  EXPECT_EQ(newFileStream(0, 4), nullptr);
  EXPECT_EQ(newFileStream(4, 0), nullptr);
  EXPECT_EQ(log.text(), "setBuffer: size <= 0\nsetBuffer: size <= 0\n");
}

TEST(FileStreamDeathTest, ReadingPastTheLimitEndsTheProgram) {
  TempDir dir;
  InputFile in(dir, "in", std::string(16, 'a'));
  FileStream* fs = newFileStream(8, kItem);
  // The file holds four items, so it is the limit of two that stops the third read.
  openFileStream(fs, in.fd(), 2);
  ASSERT_NE(getFileItem(fs), nullptr);
  ASSERT_NE(getFileItem(fs), nullptr);
  // The exit happens in a child process, so the stream still exists here and has to be freed.
  EXPECT_EXIT(getFileItem(fs), testing::ExitedWithCode(1), "fileFill: attempt to read past EOS");
  freeFileStream(fs);
}

}  // namespace
