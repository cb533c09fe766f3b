/*
 * Exercises buffered streams over file descriptors, pipes and memory strings: opening, fetching,
 * storing, seeking, skipping, copying and dumping. The tests use small buffers and inputs of known
 * length, so that refills, direct transfers and ends of input fall at chosen bytes. After each
 * step they compare the data, the position in totBytes, the flags and the exact message.
 * STREAM_EOS alone marks a clean end, while STREAM_ERROR marks a failure that stops later calls.
 * Closing a write stream flushes it, so streams end before their descriptor is closed or their
 * output is read back.
 */
#include "scene/stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/memory.h"
#include "tests/scene/stream_test_support.h"

namespace {

// Neighbouring bytes differ by 7 and the pattern repeats only after 256 bytes, so data taken from
// a wrong offset rarely passes for the right data.
std::string countingBytes(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 + 1);
  return s;
}

// Closes the stream at the end of its scope, also when an ASSERT leaves the test early. The
// descriptor below it stays the test's own to close.
struct StreamCloser {
  void operator()(Stream* s) const { closeStream(s); }
};
using StreamPtr = std::unique_ptr<Stream, StreamCloser>;

// The string field picks the opener: sOpenStream, which has no use for fd, or fOpenStream.
struct OpenFailureCase {
  int fd;
  int32_t size;
  int mode;
  bool string;
  const char* message;
};
// The modes 0x40 and 0x01 contain neither the read nor the write bit. The messages show what is
// left after masking, hence 0 for both.
constexpr OpenFailureCase kOpenFailures[] = {
    {-1, 16, STREAM_READ, false, "fOpenStream: bad file descriptor (-1)\n"},
    {0, 0, STREAM_READ, false, "fOpenStream: buffer size <= 0 (0)\n"},
    {0, 16, 0x40, false, "fOpenStream: unknown r/w mode (0)\n"},
    {0, 16, 0x01, true, "newStream: unknown r/w mode (0)\n"},
    {0, 0, STREAM_READ, true, "newStream: buffer size <= 0 (0)\n"},
};

TEST(StreamOpen, RejectsBadArgumentsWithTheirMessage) {
  for (const auto& c : kOpenFailures) {
    SCOPED_TRACE(c.message);
    CapturedMessages log;
    Stream* s = c.string ? sOpenStream(nullptr, c.size, c.mode) : fOpenStream(c.fd, c.size, c.mode);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(log.text(), c.message);
  }
}

// The cut-off is the smaller of the buffer size and 2048: 100 for the small stream, 2048 for the
// big one. The stray 0x04 in the mode does not reach the flags. Nothing is read on opening, so
// borrowing descriptor 0 is harmless.
TEST(StreamOpen, FileStreamStartsEmptyWithCutOffAtMost2048) {
  uint32_t before = byteCnt();
  StreamPtr small(fOpenStream(0, 100, STREAM_READ | 0x04));
  StreamPtr big(fOpenStream(0, 4096, STREAM_WRITE));
  EXPECT_EQ(small->flags, STREAM_READ | STREAM_FILE | STREAM_OWNBUF);
  EXPECT_EQ(small->cutOff, 100);
  EXPECT_EQ(big->cutOff, 2048);
  EXPECT_EQ(big->bufCnt, 0u);
  EXPECT_EQ(big->refCount, 0);
  EXPECT_EQ(big->next, nullptr);
  small.reset();
  big.reset();
  EXPECT_EQ(byteCnt(), before) << "the buffer and the object are freed";
}

TEST(StreamFetch, CleanEndIsSilentAndPartialItemIsReported) {
  TempDir dir;
  InputFile in(dir, "in", "abcdef");
  StreamPtr s(fOpenStream(in.fd(), 16, STREAM_READ));
  char item[4];
  CapturedMessages log;
  ASSERT_EQ(fetchItem(s.get(), item, 4), 0);
  EXPECT_EQ(std::string(item, 4), "abcd");
  EXPECT_EQ(fetchItem(s.get(), item, 4), 1) << "two of four bytes left";
  EXPECT_EQ(s->flags & (STREAM_ERROR | STREAM_EOS), STREAM_ERROR | STREAM_EOS);
  // Kept for comparing later: once the error flag is set, another fetch must fail without adding
  // to this text.
  std::string text = log.text();
  // The buffered two bytes are delivered, then the file ends cleanly.
  EXPECT_EQ(text.rfind("fetchItem: premature EOF (4 bytes requested)\nstream 0x", 0), 0u) << text;
  EXPECT_NE(text.find("\ttotBytes:\t6\n"), std::string::npos) << "the dump says where";
  EXPECT_EQ(fetchItem(s.get(), item, 1), 1);
  EXPECT_EQ(log.text(), text) << "a failed stream fails silently from then on";

  // Here the file ends exactly between two items, so the failing fetch sets the end flag but no
  // error.
  InputFile in2(dir, "in2", "abcd");
  StreamPtr t(fOpenStream(in2.fd(), 16, STREAM_READ));
  CapturedMessages quiet;
  ASSERT_EQ(fetchItem(t.get(), item, 4), 0);
  EXPECT_EQ(fetchItem(t.get(), item, 4), 1);
  EXPECT_EQ(t->flags & (STREAM_ERROR | STREAM_EOS), STREAM_EOS);
  EXPECT_EQ(quiet.text(), "") << "no byte of the item: a clean end";
}

TEST(StreamFetch, ItemSplitAcrossTheBufferIsReportedWithTheWholeSize) {
  TempDir dir;
  InputFile in(dir, "in", "abcdefghij");
  StreamPtr s(fOpenStream(in.fd(), 8, STREAM_READ));
  char item[8];
  ASSERT_EQ(fetchItem(s.get(), item, 6), 0);
  CapturedMessages log;
  // The first fetch leaves 8 - 6 = 2 bytes, so the refill has to supply 4 more and finds only 2.
  // The message therefore names 4, the part still needed, and not the item's 6.
  EXPECT_EQ(fetchItem(s.get(), item, 6), 1) << "2 buffered bytes + 2 more, of 6";
  EXPECT_EQ(log.text().rfind("nextFetchItem: premature EOF (4 bytes requested)\n", 0), 0u) << log.text();
}

TEST(StreamFetch, BufferedBytesThenAnEmptyFileGiveTheFetchItemMessage) {
  TempDir dir;
  InputFile in(dir, "in", countingBytes(3000 + 10));
  StreamPtr s(fOpenStream(in.fd(), 4096, STREAM_READ));
  std::string item(4000, '\0');
  // The 3010 bytes fit in the buffer, so this fetch loads them all and takes 10.
  ASSERT_EQ(fetchItem(s.get(), item.data(), 10), 0);
  CapturedMessages log;
  // 3000 bytes buffered, the direct read of the other 1000 finds the end.
  EXPECT_EQ(fetchItem(s.get(), item.data(), 4000), 1);
  // Unlike an item completed through a refill, one finished by a direct read is reported with its
  // full size.
  EXPECT_EQ(log.text().rfind("fetchItem: premature EOF (4000 bytes requested)\n", 0), 0u) << log.text();
}

// A buffer of 4096 has a cut-off of 2048. The 3000 bytes lie above it and are read directly,
// leaving the descriptor at exactly 3000 with nothing read ahead; the 2000 bytes lie below it and
// go through the buffer.
TEST(StreamFetch, ItemAboveCutOffBypassesTheBuffer) {
  TempDir dir;
  std::string data = countingBytes(5000);
  InputFile in(dir, "in", data);
  StreamPtr s(fOpenStream(in.fd(), 4096, STREAM_READ));
  std::string item(3000, '\0');
  ASSERT_EQ(fetchItem(s.get(), item.data(), 3000), 0);
  EXPECT_EQ(item, data.substr(0, 3000));
  EXPECT_EQ(s->bufCnt, 0u) << "read straight into the caller's memory";
  EXPECT_EQ(s->totBytes, 3000);
  EXPECT_EQ(::lseek(in.fd(), 0, SEEK_CUR), 3000);
  ASSERT_EQ(fetchItem(s.get(), item.data(), 2000), 0) << "at cutOff: through the buffer";
  EXPECT_EQ(item.substr(0, 2000), data.substr(3000, 2000));
}

TEST(StreamFetch, SmallItemsAcrossManyRefillsKeepPositionAndData) {
  TempDir dir;
  std::string data = countingBytes(1001);
  InputFile in(dir, "in", data);
  StreamPtr s(fOpenStream(in.fd(), 16, STREAM_READ));
  std::string got;
  char item[7];
  while (fetchItem(s.get(), item, 7) == 0) got.append(item, 7);
  // 1001 is 143 * 7, so the remainder is 0 and every byte must have arrived. As 16 is no multiple
  // of 7, items keep straddling the refills: two items use 14 bytes and the third starts with the
  // last 2.
  EXPECT_EQ(got, data.substr(0, 1001 - 1001 % 7));
  EXPECT_EQ(s->totBytes, 1001 - 1001 % 7);
}

// The result points into the buffer, so an item has to fit there whole. Asking for too much sets
// the error flag but not the end flag, since no end was met.
TEST(StreamFetch, NextFetchItemRefusesItemsAboveTheBufferSize) {
  TempDir dir;
  InputFile in(dir, "in", countingBytes(100));
  StreamPtr s(fOpenStream(in.fd(), 16, STREAM_READ));
  CapturedMessages log;
  EXPECT_EQ(nextFetchItem(s.get(), 17), nullptr);
  EXPECT_EQ(log.text(), "nextFetchItem: item too big for stream buffer (17 > 16)\n");
  EXPECT_EQ(s->flags & (STREAM_ERROR | STREAM_EOS), STREAM_ERROR);
}

// Asking twice gives the same pointer, because only advanceStream moves the position. A caller
// that uses the bytes in place has to advance by itself.
TEST(StreamFetch, NextFetchItemDoesNotConsume) {
  char text[] = "0123456789";
  StreamPtr s(sOpenStream(text, 10, STREAM_READ));
  uint8_t* p = fetchPtr(s.get(), 4);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(fetchPtr(s.get(), 4), p);
  advanceStream(s.get(), 4);
  EXPECT_EQ(s->totBytes, 4);
  EXPECT_EQ(*fetchPtr(s.get(), 1), '4');
}

TEST(StringStream, DeliversExactlyItsBytes) {
  char text[] = "0123456789";
  StreamPtr s(sOpenStream(text, 10, STREAM_READ));
  char item[10];
  ASSERT_EQ(fetchItem(s.get(), item, 6), 0);
  CapturedMessages log;
  // Only 4 of the 10 bytes are left, and a string has nothing to refill from.
  EXPECT_EQ(fetchItem(s.get(), item, 6), 1);
  EXPECT_EQ(log.text().rfind("fetchItem: premature EOF (6 bytes requested)\n", 0), 0u) << log.text();
}

// Mode 0 seeks from the start and mode 1 from the current position. Valid targets are 0 to 9; 10,
// just past the last byte, is refused. Looking through fetchPtr does not consume, so the step of
// -5 starts at 9 and ends at 4.
TEST(StringStream, SeekTargetMustLieInsideTheString) {
  char text[] = "0123456789";
  StreamPtr s(sOpenStream(text, 10, STREAM_READ));
  EXPECT_EQ(seekStream(s.get(), 9, 0), 9);
  EXPECT_EQ(*fetchPtr(s.get(), 1), '9');
  EXPECT_EQ(seekStream(s.get(), -5, 1), 4) << "relative to position 9";
  EXPECT_EQ(*fetchPtr(s.get(), 1), '4');
  CapturedMessages log;
  EXPECT_EQ(seekStream(s.get(), 10, 0), -1);
  EXPECT_EQ(log.text(), "seekStream: (10) not in string\n");
  EXPECT_TRUE(s->flags & STREAM_ERROR);
  EXPECT_EQ(seekStream(s.get(), 0, 0), -1) << "an error stops all seeking";
}

// The stream writes straight into text, so the six stored bytes can be checked there before it is
// closed. The next three do not fit into the 2 bytes left.
TEST(StringStream, StoringPastTheEndFails) {
  char text[8] = {};
  StreamPtr s(sOpenStream(text, 8, STREAM_WRITE));
  ASSERT_EQ(storeItem(s.get(), "abcdef", 6), 0);
  CapturedMessages log;
  EXPECT_EQ(storeItem(s.get(), "xyz", 3), 1);
  EXPECT_EQ(log.text(), "nextStoreItem: attempt to write past EOS\n");
  EXPECT_EQ(s->flags & (STREAM_ERROR | STREAM_EOS), STREAM_ERROR | STREAM_EOS);
  EXPECT_EQ(std::string(text, 6), "abcdef");
}

// A null string makes the stream allocate its own buffer, hence STREAM_OWNBUF. The size of zero
// fails the call but sets no error flag, so the stream stays usable.
TEST(StreamStore, ZeroSizeIsRefusedWithoutHarmingTheStream) {
  StreamPtr s(sOpenStream(nullptr, 8, STREAM_WRITE));
  CapturedMessages log;
  EXPECT_EQ(storeItem(s.get(), "", 0), 1);
  EXPECT_EQ(nextStoreItem(s.get(), 0), nullptr);
  EXPECT_EQ(log.text(), "storeItem: item size is zero\nnextStoreItem: item size is zero\n");
  EXPECT_EQ(s->flags, STREAM_WRITE | STREAM_STRING | STREAM_OWNBUF);
}

// The 3000 bytes exceed the cut-off of 2048 and bypass the buffer, so the buffered head has to be
// written before them or the order would be wrong. The tail is still in the buffer when the inner
// scope ends; closing the stream writes it while fd is open.
TEST(StreamStore, FileRoundTripWithSmallAndDirectItems) {
  TempDir dir;
  std::string path = dir.file("out");
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::string big = countingBytes(3000);
  {
    StreamPtr s(fOpenStream(fd, 4096, STREAM_WRITE));
    ASSERT_EQ(storeItem(s.get(), "head", 4), 0);
    ASSERT_EQ(storeItem(s.get(), big.data(), 3000), 0) << "flushes the pending bytes first";
    ASSERT_EQ(storeItem(s.get(), "tail", 4), 0);
    EXPECT_EQ(s->totBytes, 3008);
  }
  ::close(fd);
  EXPECT_EQ(readFile(path), "head" + big + "tail");
}

TEST(StreamStore, ItemLargerThanTheBufferIsRefused) {
  TempDir dir;
  std::string path = dir.file("out");
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  StreamPtr s(fOpenStream(fd, 16, STREAM_WRITE));
  CapturedMessages log;
  EXPECT_EQ(nextStoreItem(s.get(), 32), nullptr);
  EXPECT_EQ(log.text(), "nextStoreItem: item too big for stream buffer (32 > 16)\n");
  s.reset();
  ::close(fd);
}

// Misuse of the wrong kind of stream sets both flags, though no end of input was reached.
TEST(StreamFlush, ReadStreamCannotBeFlushed) {
  StreamPtr s(fOpenStream(0, 16, STREAM_READ));
  CapturedMessages log;
  EXPECT_EQ(flushStream(s.get()), 1);
  EXPECT_EQ(log.text(), "flushStream: not a write stream\n");
  EXPECT_EQ(s->flags & (STREAM_ERROR | STREAM_EOS), STREAM_ERROR | STREAM_EOS);
}

// Every write to /dev/full fails for lack of space. The store still succeeds, because 3 bytes fit
// in the 16-byte buffer; the failure shows only at the flush.
TEST(StreamFlush, WriteErrorIsReported) {
  int fd = ::open("/dev/full", O_WRONLY);
  if (fd < 0) GTEST_SKIP() << "no /dev/full";
  StreamPtr s(fOpenStream(fd, 16, STREAM_WRITE));
  ASSERT_EQ(storeItem(s.get(), "abc", 3), 0);
  CapturedMessages log;
  EXPECT_EQ(flushStream(s.get()), 1);
  EXPECT_EQ(log.text(), "flushStream: file write error\n");
  s.reset();
  ::close(fd);
}

TEST(StreamRead, ReadStreamNeedsAnInputStream) {
  StreamPtr s(sOpenStream(nullptr, 8, STREAM_WRITE));
  char buf[4];
  CapturedMessages log;
  // The result is a byte count, so a failure shows as 0 and has to be told from an empty read by
  // the error flag.
  EXPECT_EQ(readStream(s.get(), buf, 4), 0u);
  EXPECT_EQ(log.text(), "readStream: not an input stream\n");
  EXPECT_TRUE(s->flags & STREAM_ERROR);
}

// Each fillBuf call loads the buffer anew and returns its first byte. With room for two, the first
// call loads x and y and the second drops y for z, so it must be called only when the buffer is
// used up. At the end it returns -1.
TEST(StreamBytes, FillBufAndFlushBufAreTheByteSlowPaths) {
  TempDir dir;
  InputFile in(dir, "in", "xyz");
  StreamPtr r(fOpenStream(in.fd(), 2, STREAM_READ));
  EXPECT_EQ(fillBuf(r.get()), 'x');
  EXPECT_EQ(r->bufCnt, 1u);
  EXPECT_EQ(fillBuf(r.get()), 'z') << "the buffered y is dropped";
  EXPECT_EQ(fillBuf(r.get()), -1);
  EXPECT_EQ(r->flags & (STREAM_ERROR | STREAM_EOS), STREAM_EOS);

  char text[2];
  StreamPtr w(sOpenStream(text, 2, STREAM_WRITE));
  CapturedMessages log;
  // A string has nowhere to be flushed to, so the call overflows even though nothing was stored
  // yet.
  EXPECT_EQ(flushBuf(w.get(), 'a'), -1);
  EXPECT_EQ(log.text(), "flushBuf: string overflow\n");

  std::string path = dir.file("out");
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  {
    StreamPtr f(fOpenStream(fd, 4, STREAM_WRITE));
    // Only the low byte counts: 0x141 is stored as 0x41, the letter A. For a write stream bufCnt
    // is the room left, 4 - 1 = 3, and the byte reaches the file on closing.
    EXPECT_EQ(flushBuf(f.get(), 0x141), 0x41);
    EXPECT_EQ(f->bufCnt, 3u);
  }
  ::close(fd);
  EXPECT_EQ(readFile(path), "A");
}

// Unlike a target outside the string, an unknown mode sets no error flag, so the stream can still
// be used.
TEST(StreamSeek, UnknownModeLeavesTheStreamAlone) {
  char text[] = "abc";
  StreamPtr s(sOpenStream(text, 3, STREAM_READ));
  CapturedMessages log;
  EXPECT_EQ(seekStream(s.get(), 0, 2), -1);
  EXPECT_EQ(log.text(), "seekStream: unknown seek mode (2)\n");
  EXPECT_EQ(s->flags, STREAM_READ | STREAM_STRING);
}

TEST(StreamSeek, RelativeSeekOnAFileAccountsForTheReadAhead) {
  TempDir dir;
  std::string data = countingBytes(100);
  InputFile in(dir, "in", data);
  StreamPtr s(fOpenStream(in.fd(), 32, STREAM_READ));
  char item[4];
  ASSERT_EQ(fetchItem(s.get(), item, 4), 0);
  EXPECT_EQ(seekStream(s.get(), 0, 1), 4);
  ASSERT_EQ(fetchItem(s.get(), item, 4), 0);
  EXPECT_EQ(std::string(item, 4), data.substr(4, 4)) << "+0 changes nothing";
  // The descriptor stands at 32 while the reader is at 8, with 24 bytes read ahead. It has to move
  // by 50 - 24 = 26 to reach 58.
  EXPECT_EQ(seekStream(s.get(), 50, 1), 58) << "beyond the buffered bytes";
  ASSERT_EQ(fetchItem(s.get(), item, 4), 0);
  EXPECT_EQ(std::string(item, 4), data.substr(58, 4));
  EXPECT_EQ(seekStream(s.get(), 10, 0), 10);
  EXPECT_EQ(s->totBytes, 10);
  ASSERT_EQ(fetchItem(s.get(), item, 4), 0);
  EXPECT_EQ(std::string(item, 4), data.substr(10, 4));
  CapturedMessages log;
  EXPECT_EQ(seekStream(s.get(), -100, 1), -1);
  EXPECT_EQ(log.text(), "seekStream: file seek error (-128)\n") << "-100 less the 28 bytes read ahead";
}

// Only the error flag blocks seeking. The end flag set by the clean end lets the seek through and
// remains set after it.
TEST(StreamSeek, EndOfStreamAloneDoesNotStopASeek) {
  TempDir dir;
  InputFile in(dir, "in", "abcd");
  StreamPtr s(fOpenStream(in.fd(), 8, STREAM_READ));
  char item[8];
  EXPECT_EQ(fetchItem(s.get(), item, 4), 0);
  EXPECT_EQ(fetchItem(s.get(), item, 1), 1);
  EXPECT_EQ(seekStream(s.get(), 1, 0), 1);
  EXPECT_EQ(s->flags & STREAM_EOS, STREAM_EOS) << "a seek does not clear the flag";
}

// A pipe cannot move backwards or to an absolute place, so a skip uses up the buffered bytes and
// then reads and drops the rest: 4 + 2 = 6, a fetch to 10, then 10 + 8000 = 8010.
TEST(StreamSeek, StandardInputSkipsForwardByReading) {
  StandardPipe in(0);
  std::string data = countingBytes(10000);
  in.feed(data);
  StreamPtr s(fOpenStream(0, 4096, STREAM_READ));
  char item[4];
  ASSERT_EQ(fetchItem(s.get(), item, 4), 0);
  EXPECT_EQ(seekStream(s.get(), 2, 1), 6) << "inside the read-ahead";
  ASSERT_EQ(fetchItem(s.get(), item, 4), 0);
  EXPECT_EQ(std::string(item, 4), data.substr(6, 4));
  EXPECT_EQ(seekStream(s.get(), 8000, 1), 8010) << "beyond it, read and dropped";
  ASSERT_EQ(fetchItem(s.get(), item, 4), 0);
  EXPECT_EQ(std::string(item, 4), data.substr(8010, 4));
  CapturedMessages log;
  EXPECT_EQ(seekStream(s.get(), 0, 0), -1);
  EXPECT_EQ(log.text(), "pipeSeek: cannot seek relative to stream begin\n");
}

TEST(StreamSeek, SkipPastTheEndOfStandardInputLeavesTheEnd) {
  StandardPipe in(0);
  in.feed(countingBytes(10));
  StreamPtr s(fOpenStream(0, 4, STREAM_READ));
  CapturedMessages log;
  EXPECT_EQ(seekStream(s.get(), 8, 1), 8) << "two pieces of four";
  // The stream is at 8 of 10 bytes, so the first piece of this skip already comes up short.
  EXPECT_EQ(seekStream(s.get(), 8, 1), -1) << "two bytes of a four-byte piece";
  EXPECT_TRUE(log.text().rfind("nextFetchItem: premature EOF", 0) == 0) << log.text();
  EXPECT_EQ(s->totBytes, 8) << "a failed pipe skip leaves the position";
}

// Calls pipeSeek directly: a negative distance would need bytes that have already left the pipe.
TEST(StreamSeek, PipeSeekRefusesBackwardSkips) {
  StandardPipe in(0);
  in.feed("abc");
  StreamPtr s(fOpenStream(0, 4, STREAM_READ));
  CapturedMessages log;
  EXPECT_EQ(pipeSeek(s.get(), -1, 1), -1);
  EXPECT_EQ(log.text(), "pipeSeek: cannot seek backwards (-1)\n");
}

// A skip on an output pipe has to produce bytes, so the gap is filled with zeros. Ten of them
// exceed the 8-byte buffer and force a flush on the way. The inner scope closes the stream, which
// pushes out the rest before drain reads it.
TEST(StreamSeek, StandardOutputReservesZeroBytes) {
  StandardPipe out(1);
  {
    StreamPtr s(fOpenStream(1, 8, STREAM_WRITE));
    ASSERT_EQ(storeItem(s.get(), "ab", 2), 0);
    EXPECT_EQ(seekStream(s.get(), 10, 1), 12);
    ASSERT_EQ(storeItem(s.get(), "cd", 2), 0);
  }
  EXPECT_EQ(out.drain(), std::string("ab") + std::string(10, '\0') + "cd");
}

TEST(StreamSeek, PipeOnAnotherDescriptorIsSkippedByReading) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::string data = countingBytes(6000);
  // The 6000 bytes fit in a pipe's default capacity, so this write finishes although nobody reads
  // yet.
  ASSERT_EQ(::write(fds[1], data.data(), data.size()), 6000);
  ::close(fds[1]);
  StreamPtr s(fOpenStream(fds[0], 4096, STREAM_READ));
  char item[4];
  ASSERT_EQ(fetchItem(s.get(), item, 4), 0);
  // The descriptor is not 0, so the stream cannot go by its number: a pipe refuses to seek, and
  // the bytes are read and dropped instead.
  EXPECT_EQ(seekStream(s.get(), 5000, 1), 5004);
  ASSERT_EQ(fetchItem(s.get(), item, 4), 0);
  EXPECT_EQ(std::string(item, 4), data.substr(5004, 4));
  s.reset();
  ::close(fds[0]);
}

// A buffer of 32 holds 30 bytes after the first fetch, so skipping 10 leaves 20. Skipping 100 goes
// beyond them, to offset 112, and empties the buffer. After two more bytes the position is 114 and
// 200 - 114 = 86 remain. A file seek past the end succeeds by itself, so the shortage has to be
// noticed separately.
TEST(StreamSkip, SkipsInsideTheBufferOrBySeekAndNoticesTheEnd) {
  TempDir dir;
  std::string data = countingBytes(200);
  InputFile in(dir, "in", data);
  StreamPtr s(fOpenStream(in.fd(), 32, STREAM_READ));
  char item[2];
  ASSERT_EQ(fetchItem(s.get(), item, 2), 0);
  ASSERT_EQ(skipItem(s.get(), 10), 0);
  EXPECT_EQ(s->bufCnt, 20u) << "inside the buffer";
  ASSERT_EQ(skipItem(s.get(), 100), 0);
  EXPECT_EQ(s->bufCnt, 0u) << "by a seek";
  ASSERT_EQ(fetchItem(s.get(), item, 2), 0);
  EXPECT_EQ(std::string(item, 2), data.substr(112, 2));
  CapturedMessages log;
  EXPECT_EQ(skipItem(s.get(), 100), 1) << "86 bytes are left";
  EXPECT_EQ(log.text(), "skipItem: premature EOF (100 bytes requested at offset 114)\n");
  EXPECT_TRUE(s->flags & STREAM_ERROR);
}

TEST(StreamCopy, CopiesAcrossBuffersAndReportsAShortSource) {
  std::string data = countingBytes(50);
  StreamPtr src(sOpenStream(data.data(), 50, STREAM_READ));
  StreamPtr dst(sOpenStream(nullptr, 64, STREAM_WRITE));
  ASSERT_EQ(copyItem(src.get(), dst.get(), 30), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(dst->bufBase), 30), data.substr(0, 30));
  CapturedMessages log;
  // The source has 20 bytes left while the target still has room for 34, so the failure comes from
  // the source.
  EXPECT_EQ(copyItem(src.get(), dst.get(), 30), 1);
  EXPECT_NE(log.text().find("nextFetchItem: premature EOF (30 bytes requested)"), std::string::npos);

  TempDir dir;
  InputFile in(dir, "in", data);
  StreamPtr f(fOpenStream(in.fd(), 16, STREAM_READ));
  StreamPtr out(sOpenStream(nullptr, 64, STREAM_WRITE));
  // 48 bytes are three full loads of the 16-byte buffer. That leaves 2 for the next copy, after
  // which the source ends exactly between items; the fetch is silent then and copyItem reports the
  // end itself.
  ASSERT_EQ(copyItem(f.get(), out.get(), 48), 0) << "three buffer loads";
  CapturedMessages log2;
  EXPECT_EQ(copyItem(f.get(), out.get(), 2), 0);
  EXPECT_EQ(copyItem(f.get(), out.get(), 2), 1);
  EXPECT_EQ(log2.text(), "copyItem: premature EOF\n") << "the source ended cleanly before the copy";
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out->bufBase), 50), data);
}

// Advancing by one gives bufCnt 3 and totBytes 1, so the two fields cannot be mixed up. The
// addresses differ from run to run, so only their 0x is checked. A string stream has no descriptor
// and shows -1.
TEST(StreamDump, PrintsEveryFieldOnItsOwnLine) {
  char text[] = "abcd";
  StreamPtr s(sOpenStream(text, 4, STREAM_READ));
  advanceStream(s.get(), 1);
  CapturedMessages log;
  dumpStream(s.get());
  std::string t = log.text();
  const char* labels[] = {"\tflags:\t0x11\n", "\tbufSize:\t4\n", "\tbufCnt:\t3\n",  "\tcutOff:\t4\n",
                          "\ttotBytes:\t1\n", "\tfd:\t-1\n",     "\tbufBase:\t0x", "\tbufPtr:\t0x"};
  EXPECT_EQ(t.rfind("stream 0x", 0), 0u);
  for (const char* label : labels) EXPECT_NE(t.find(label), std::string::npos) << label;
}

}  // namespace
