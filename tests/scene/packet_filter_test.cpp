/*
 * Runs packet streams through the filter end to end and compares four things with what is
 * expected: the result, the packets that reached an action, the text of the messages and the bytes
 * of the output. Most tests build the input as a string and hand it to one helper, which writes it
 * to a file, makes the filter, runs it with a context whose argument is the list of recorded
 * packets, and frees it. Tests on pipes, devices, creation failures and written includes make
 * those calls themselves, in the same order. The fixture compares the count of allocated bytes
 * before and after each test, so failure paths are checked for leaks too.
 */
#include "scene/packet_filter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "runtime/memory.h"
#include "scene/packet_context.h"
#include "tests/scene/stream_test_support.h"

namespace {

// "M.m.v:body" for every packet an action was given.
using Seen = std::vector<std::string>;

// Takes exactly the body and leaves the pad byte of an odd one to the filter. The context's
// argument must point to a Seen. A packet is added only after its body has been fetched, so one
// that is cut short never appears in the list.
int recordPacket(Stream* src, Stream*, const PacketHeader* h, PacketContext* ctx) {
  std::string body(h->numBytes, '\0');
  if (h->numBytes > 0 && fetchItem(src, body.data(), h->numBytes) != 0) return 1;
  static_cast<Seen*>(ctx->argument)->push_back(std::to_string(h->tag.major) + "." + std::to_string(h->tag.minor) +
                                              "." + std::to_string(h->tag.value) + ":" + body);
  return 0;
}

// Reads one byte fewer than the body holds.
int shortReader(Stream* src, Stream*, const PacketHeader* h, PacketContext*) {
  // Returns success although one byte is left, so the filter has to notice the shortfall by
  // itself. Needs a body of at least one byte.
  return skipItem(src, h->numBytes - 1);
}

// Writes an odd-length packet of its own for every packet it reads.
int oddWriter(Stream* src, Stream* dst, const PacketHeader* h, PacketContext*) {
  // The source body has to be used up even though it is not wanted, since the filter checks how
  // much of it an action read.
  if (skipItem(src, h->numBytes) != 0) return 1;
  // Asks for room for one body byte and fills it through the returned pointer. No pad is written
  // here; the output test expects the filter's side to add it.
  uint8_t* room = putSmallPacket(dst, 99, 0, 0, 1);
  if (room == nullptr) return 1;
  *room = 'w';
  return 0;
}

// A mask of 0 makes any packet fit the first entry. The end marker has the same two numbers, so
// only its null function tells it apart.
const PacketAction kRecordAll[] = {{0, 0, recordPacket}, {0, 0, nullptr}};

// What one call of runFilter produced.
struct FilterRun {
  // Stays -1 if no filter could be made, which differs from both the 0 and the 1 of a finished
  // run.
  int result = -1;
  Seen seen;
  std::string messages;
};

// Filters dir/in.pac (after writing it) with the given actions; copy is the
// filter's copyNoMatch setting.
FilterRun runFilter(const TempDir& dir, const std::string& input, const char* match,
                    const PacketAction* actions = kRecordAll, const char* outName = nullptr, int16_t copy = 1) {
  writeFile(dir.file("in.pac"), input);
  // Set up before the filter is made, so that messages from opening the files are caught as well.
  // The log lies in a scratch directory of its own and adds nothing to dir.
  CapturedMessages log;
  FilterRun run;
  PacketFilter* f = newPacketFilter(dir.file("in.pac").c_str(), outName, match);
  if (f != nullptr) {
    EXPECT_EQ(copyNoMatchSetting(f), 1) << "a new filter copies";
    copyNoMatchPackets(f, copy);
    PacketContext ctx;
    initPacketContext(&ctx, &run.seen);
    run.result = filterPackets(f, actions, &ctx);
    freePacketFilter(f);
  }
  // Has to be read while log exists, as its destructor removes the directory with the log file.
  run.messages = log.text();
  return run;
}

// Fixture with a scratch directory and a leak check. The locals of a test body, contexts included,
// are gone by the time TearDown counts, so whatever is still allocated was left behind.
class PacketFilterTest : public testing::Test {
 protected:
  void SetUp() override { before_ = byteCnt(); }
  void TearDown() override {
    EXPECT_EQ(byteCnt(), before_) << "every stream and buffer is freed";
  }
  TempDir dir_;
  uint32_t before_ = 0;
};

// Bodies of 3, 1 and 2 bytes put the headers at offsets 0, 12 and 22. If a pad were not skipped,
// the next header would be read one byte early. The -2 shows that the tag's value is signed.
TEST_F(PacketFilterTest, OddBodiesAreFollowedByAPadByte) {
  std::string in = packetBytes(10, 0, 1, "abc") + packetBytes(9, 0, -2, "d") + packetBytes(11, 0, 3, "ef");
  FilterRun r = runFilter(dir_, in, nullptr);
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.seen, (Seen{"10.0.1:abc", "9.0.-2:d", "11.0.3:ef"}));
  EXPECT_EQ(r.messages, "");
}

// End of input where a header would start is the normal end; only a partly present header is an
// error.
TEST_F(PacketFilterTest, ZeroByteInputEndsAtOnceWithSuccess) {
  FilterRun r = runFilter(dir_, "", nullptr);
  EXPECT_EQ(r.result, 0);
  EXPECT_TRUE(r.seen.empty());
  EXPECT_EQ(r.messages, "");
}

// The rest of mid.pac must resume after inner.pac ends, and the main input after mid.pac. An
// include with an empty name adds nothing and is no failure.
TEST_F(PacketFilterTest, IncludesComeOutDepthFirstInTextualOrder) {
  writeFile(dir_.file("inner.pac"), packetBytes(10, 0, 2, "i1"));
  writeFile(dir_.file("mid.pac"), packetBytes(10, 0, 1, "m1") + includeBytes(dir_.file("inner.pac")) +
                                      packetBytes(10, 0, 3, "m2"));
  std::string in = packetBytes(9, 0, 0, "a") + includeBytes(dir_.file("mid.pac")) + includeBytes("") +
                   packetBytes(9, 0, 4, "z");
  FilterRun r = runFilter(dir_, in, nullptr);
  EXPECT_EQ(r.result, 0) << r.messages;
  EXPECT_EQ(r.seen, (Seen{"9.0.0:a", "10.0.1:m1", "10.0.2:i1", "10.0.3:m2", "9.0.4:z"}))
      << "include packets themselves, the empty one too, are never dispatched";
}

TEST_F(PacketFilterTest, IncludesAreFoundAlongPacpath) {
  TempDir lib;
  writeFile(lib.file("lib.pac"), packetBytes(10, 0, 7, "L"));
  setenv("PACPATH", lib.path().c_str(), 1);
  FilterRun r = runFilter(dir_, includeBytes("lib.pac"), nullptr);
  // Cleared before the checks, so that later tests in this process do not search this directory.
  unsetenv("PACPATH");
  EXPECT_EQ(r.result, 0) << r.messages;
  EXPECT_EQ(r.seen, (Seen{"10.0.7:L"}));
}

// The packet ahead of the include has already reached its action when the open fails: the run does
// not look ahead for missing files.
TEST_F(PacketFilterTest, MissingIncludeFailsWithTheOpenMessage) {
  std::string missing = dir_.file("missing.pac");
  FilterRun r = runFilter(dir_, packetBytes(9, 0, 0, "a") + includeBytes(missing), nullptr);
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.seen, (Seen{"9.0.0:a"}));
  EXPECT_EQ(r.messages, "openFD: Cannot open file '" + missing + "'\n");
}

// The loop goes through a second file, so comparing an include with the file that holds it would
// not be enough; the files still open further out count too.
TEST_F(PacketFilterTest, IncludeLoopsEndWithAFailure) {
  writeFile(dir_.file("b.pac"), includeBytes(dir_.file("in.pac")));
  FilterRun r = runFilter(dir_, packetBytes(9, 0, 0, "a") + includeBytes(dir_.file("b.pac")), nullptr);
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.messages, "pacInclude: '" + dir_.file("in.pac") + "' includes itself\n");
}

TEST_F(PacketFilterTest, DeepIncludeChainsAreCut) {
  // Distinct files, each including the next: no loop, but no end in sight.
  for (int i = 0; i <= kMaxIncludeDepth; ++i)
    writeFile(dir_.file("d" + std::to_string(i)), includeBytes(dir_.file("d" + std::to_string(i + 1))));
  FilterRun r = runFilter(dir_, includeBytes(dir_.file("d0")), nullptr);
  EXPECT_EQ(r.result, 1);
  EXPECT_NE(r.messages.find("pacInclude: includes nested deeper than 64"), std::string::npos) << r.messages;
}

TEST_F(PacketFilterTest, IncludesOfDevicesAndDirectoriesAreRefused) {
  // /dev/zero reads as an endless run of empty packets.
  for (const char* name : {"/dev/zero", "/tmp"}) {
    SCOPED_TRACE(name);
    FilterRun r = runFilter(dir_, packetBytes(9, 0, 0, "a") + includeBytes(name), nullptr);
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.messages, std::string("pacInclude: '") + name + "' is not a regular file\n");
  }
}

// The top-level input is treated less strictly than an include: the null device is accepted here,
// and a directory fails only once filterPackets runs.
TEST_F(PacketFilterTest, InputsThatAreNotStreamsAreRefused) {
  // Eight zero bytes are a valid empty packet: /dev/zero would never end.
  CapturedMessages log;
  EXPECT_EQ(newPacketFilter("/dev/zero", nullptr, nullptr), nullptr);
  EXPECT_EQ(log.text(), "pacInclude: '/dev/zero' is a device, not a packet file\n");
  // A directory fails as a damaged input does, with its reason first; the
  // null device is an empty input.
  const struct {
    std::string name;
    int result;
    std::string messages;
  } cases[] = {
      {dir_.path(), 1,
       "pacInclude: '" + dir_.path() + "' is a directory\nfilterPackets: unreadable packet header at offset 0\n"},
      {"/dev/null", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Takes over from the outer capture. Its destructor unsets ERROR instead of restoring the
    // outer path, so the outer log has to be checked before this loop.
    CapturedMessages messages;
    PacketFilter* f = newPacketFilter(c.name.c_str(), nullptr, nullptr);
    ASSERT_NE(f, nullptr) << messages.text();
    PacketContext ctx;
    Seen seen;
    initPacketContext(&ctx, &seen);
    EXPECT_EQ(filterPackets(f, kRecordAll, &ctx), c.result);
    EXPECT_TRUE(seen.empty());
    freePacketFilter(f);
    EXPECT_EQ(messages.text(), c.messages);
  }
}

// Nesting stays far below 64 and no file includes itself, so neither of those checks would stop
// this input; only the count of includes over the whole run does.
TEST_F(PacketFilterTest, IncludeFanOutIsCut) {
  // Each level includes the next twice: 2^22 opens within the depth limit.
  constexpr int kLevels = 22;
  auto level = [&](int i) { return dir_.file(std::string("f").append(std::to_string(i))); };
  writeFile(level(kLevels), packetBytes(9, 0, 0, "x"));
  for (int i = kLevels - 1; i >= 0; --i) {
    std::string next = includeBytes(level(i + 1));
    writeFile(level(i), next + next);
  }
  FilterRun r = runFilter(dir_, includeBytes(level(0)), nullptr);
  EXPECT_EQ(r.result, 1);
  EXPECT_NE(r.messages.find("pacInclude: more than 4096 includes at"), std::string::npos) << r.messages;
  EXPECT_LT(r.seen.size(), 4096u);
}

// The same file 100 times in a row is neither a loop nor deep nesting, though 100 is more than the
// depth limit of 64: each include has ended before the next begins.
TEST_F(PacketFilterTest, ManyIncludesWithinTheLimitAreRead) {
  writeFile(dir_.file("leaf.pac"), packetBytes(9, 0, 0, "x"));
  std::string in;
  for (int i = 0; i < 100; ++i) in += includeBytes(dir_.file("leaf.pac"));
  FilterRun r = runFilter(dir_, in, nullptr);
  EXPECT_EQ(r.result, 0) << r.messages;
  EXPECT_EQ(r.seen.size(), 100u);
}

// The ^ turns the match round, so everything but major 10 goes to the action and the vertex lists
// go to the output. The recording action writes nothing, which leaves the output with the copied
// packets alone.
TEST_F(PacketFilterTest, InvertedMatchCopiesVertexListsUnchanged) {
  std::string vl1 = packetBytes(10, 0, 1, "vvv");
  std::string vl2 = packetBytes(10, 5, -1, std::string(5000, 'V'));
  std::string in = vl1 + packetBytes(9, 0, 0, "a") + vl2 + packetBytes(16, 1, 0, "fa");
  std::string out = dir_.file("out.pac");
  FilterRun r = runFilter(dir_, in, "^M=10", kRecordAll, out.c_str());
  EXPECT_EQ(r.result, 0) << r.messages;
  EXPECT_EQ(r.seen, (Seen{"9.0.0:a", "16.1.0:fa"}));
  // Built without the helper's own pad byte and with a zero added, so the comparison fixes the
  // value of the pad in the output.
  std::string zeroPadded = packetBytes(10, 0, 1, "vvv", false) + '\0' + vl2;
  EXPECT_EQ(readFile(out), zeroPadded) << "the writer pads with zeros";
}

// With mask 0 no bit of the major is compared, so 10 and 200 both match. The packet of major 255
// matches as well but is kept from the action, being an include.
TEST_F(PacketFilterTest, MaskZeroOnMajorSelectsEveryPacket) {
  std::string in = packetBytes(10, 0, 0, "a") + packetBytes(255, 0, 0, std::string(1, '\0')) +
                   packetBytes(200, 9, 9, "b");
  FilterRun r = runFilter(dir_, in, "M=10/0");
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.seen, (Seen{"10.0.0:a", "200.9.9:b"}));
}

// A wanted packet follows each skipped one, so a skip that lands a byte off shows up at once. The
// 4095-byte body is odd: its pad has to be passed over along with it.
TEST_F(PacketFilterTest, WithoutOutputUnselectedPacketsAreSkippedInsideTheBufferOrBySeek) {
  std::string big(10000, 'B');
  std::string in = packetBytes(9, 0, 0, "s") + packetBytes(10, 0, 1, "x") + packetBytes(9, 0, 1, big) +
                   packetBytes(10, 0, 2, "y") + packetBytes(9, 0, 2, std::string(4095, 'C')) + packetBytes(10, 0, 3, "z");
  FilterRun r = runFilter(dir_, in, "M=10");
  EXPECT_EQ(r.result, 0) << r.messages;
  EXPECT_EQ(r.seen, (Seen{"10.0.1:x", "10.0.2:y", "10.0.3:z"}));
}

// The output file is still created, but the unselected packet is dropped instead of copied.
TEST_F(PacketFilterTest, CopyingCanBeSwitchedOff) {
  std::string out = dir_.file("out.pac");
  FilterRun r =
      runFilter(dir_, packetBytes(9, 0, 0, "a") + packetBytes(10, 0, 0, "b"), "M=10", kRecordAll, out.c_str(), 0);
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(readFile(out), "");
}

// With no match string every packet is selected. The one of major 9 fits no table entry and is
// treated like an unselected one: copied, as there is an output.
TEST_F(PacketFilterTest, PacketsWithoutAnActionAreCopiedOrSkipped) {
  const PacketAction onlyVertexLists[] = {{10, 0xff, recordPacket}, {0, 0, nullptr}};
  std::string in = packetBytes(9, 0, 0, "keep") + packetBytes(10, 0, 0, "v");
  std::string out = dir_.file("out.pac");
  FilterRun r = runFilter(dir_, in, nullptr, onlyVertexLists, out.c_str());
  EXPECT_EQ(r.seen, (Seen{"10.0.0:v"}));
  EXPECT_EQ(readFile(out), packetBytes(9, 0, 0, "keep"));
}

// Each packet written takes 8 + 1 bytes and a pad, 20 bytes in all. The last one is padded too,
// although nothing follows it.
TEST_F(PacketFilterTest, OutputAlwaysHasEvenLength) {
  const PacketAction writeOdd[] = {{0, 0, oddWriter}, {0, 0, nullptr}};
  std::string out = dir_.file("out.pac");
  FilterRun r = runFilter(dir_, packetBytes(9, 0, 0, "a") + packetBytes(9, 0, 0, "b"), nullptr, writeOdd, out.c_str());
  EXPECT_EQ(r.result, 0) << r.messages;
  std::string one = packetBytes(99, 0, 0, "w", false);
  EXPECT_EQ(readFile(out), one + '\0' + one + '\0');
}

// An entry is compared with the minor in the high byte and the major in the low one: 0x110 is
// minor 1, major 16. The packet 16.1.0 fits both entries and goes to the first; 16.0.0 fits only
// the second, which records nothing.
TEST_F(PacketFilterTest, FirstFittingActionWins) {
  Seen other;
  auto second = [](Stream* src, Stream*, const PacketHeader* h, PacketContext*) { return skipItem(src, h->numBytes); };
  const PacketAction table[] = {{0x110, 0xffff, recordPacket}, {16, 0xff, second}, {0, 0, nullptr}};
  FilterRun r = runFilter(dir_, packetBytes(16, 0, 0, "h") + packetBytes(16, 1, 0, "f"), nullptr, table);
  EXPECT_EQ(r.seen, (Seen{"16.1.0:f"}));
}

// The match string picks the path under test: null hands the damaged packet to the action, while
// M=10 has a packet of major 9 skipped. The two paths report damage in different words.
struct DamageCase {
  const char* why;
  std::string input;
  const char* match;
  const char* message;  // part of what is printed
};

TEST_F(PacketFilterTest, DamagedFilesFailWithAMessage) {
  // Takes 8 + 2 bytes, so the damaged packet's header starts at offset 10 and its body at 18, the
  // offsets named in the messages below.
  std::string good = packetBytes(10, 0, 0, "ok");
  std::string longBody = packetBytes(9, 0, 0, std::string(6000, 'x'));
  // Cutting the "abcdef" packet to 11 bytes leaves 3 of 6 body bytes, and to 8 bytes leaves the
  // header alone. One failure can print two lines, first the read that failed and then the
  // packet's place, which is why one input appears twice. The bytes ff ff ff 7f are the length
  // 2147483647, low byte first.
  const DamageCase cases[] = {
      {"truncated header", good + packetBytes(10, 0, 0, "").substr(0, 5), nullptr,
       "filterPackets: unreadable packet header at offset 10\n"},
      {"body cut inside the buffer, read by an action", good + packetBytes(9, 0, 0, "abcdef").substr(0, 11), nullptr,
       "fetchItem: premature EOF (6 bytes requested)"},
      {"body cut, where", good + packetBytes(9, 0, 0, "abcdef").substr(0, 11), nullptr,
       "\nfilterPackets: packet M=9 at offset 10 is cut short or damaged (6 body bytes)\n"},
      {"body missing entirely", good + packetBytes(9, 0, 0, "abcdef").substr(0, 8), nullptr,
       "filterPackets: packet body missing at offset 18 (M=9, 6 bytes)\n"},
      {"unselected body cut, skipped in the buffer", good + packetBytes(9, 0, 0, "abcdef").substr(0, 11), "M=10",
       "skipItem: premature EOF (6 bytes requested at offset 18)\n"},
      {"unselected body cut, skipped by seek", good + longBody.substr(0, 5000), "M=10",
       "skipItem: premature EOF (6000 bytes requested at offset 18)\n"},
      {"include body cut", good + includeBytes("name.pac").substr(0, 12), nullptr, "premature EOF"},
      {"length far beyond the file", good + packetBytes(9, 0, 0, "") .substr(0, 4) + std::string("\xff\xff\xff\x7f", 4),
       "M=10", "skipItem: cannot skip 2147483647 bytes at offset 18\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    FilterRun r = runFilter(dir_, c.input, c.match);
    EXPECT_EQ(r.result, 1);
    EXPECT_NE(r.messages.find(c.message), std::string::npos) << r.messages;
  }
}

// Without this check the next header would be read from the leftover "d" onwards. The single
// message shows that the second packet is not tried.
TEST_F(PacketFilterTest, AnActionThatMisreadsItsBodyStopsTheRun) {
  const PacketAction table[] = {{0, 0, shortReader}, {0, 0, nullptr}};
  FilterRun r = runFilter(dir_, packetBytes(9, 0, 0, "abcd") + packetBytes(9, 0, 0, "efgh"), nullptr, table);
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.messages, "filterPackets: action for packet M=9 at offset 0 read 3 of 4 body bytes\n");
}

// Both packets are unselected and so take the copying path. The second has 1000 - 8 = 992 of its
// 3000 body bytes.
TEST_F(PacketFilterTest, CopyOfATruncatedBodyFails) {
  std::string out = dir_.file("out.pac");
  FilterRun r = runFilter(dir_, packetBytes(9, 0, 0, "a") + packetBytes(9, 0, 0, std::string(3000, 'q')).substr(0, 1000),
                          "M=10", kRecordAll, out.c_str());
  EXPECT_EQ(r.result, 1);
  EXPECT_NE(r.messages.find("premature EOF"), std::string::npos) << r.messages;
}

// Bytes 4 to 7 are "0 2.", that is 30 20 32 2e, which read low byte first give 0x2e322030 =
// 775036976. The file holds two lines of 14 bytes.
TEST_F(PacketFilterTest, AFirstPacketLongerThanTheFileIsNoPacketFile) {
  // The start of a model file read as a packet header.
  FilterRun r = runFilter(dir_, "v 1.0 2.0 3.0\nv 4.0 5.0 6.0\n", nullptr);
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.messages,
            "filterPackets: not a packet file (or one cut short): its first packet claims 775036976 bytes, "
            "the file holds 28\n");
}

// A pipe cannot seek, so the unselected body of 9000 bytes has to be read through to reach the
// packet after it.
TEST_F(PacketFilterTest, StandardInputAsAPipe) {
  std::string in = packetBytes(10, 0, 1, "a") + packetBytes(9, 0, 0, std::string(9000, 'u')) +
                   packetBytes(10, 0, 2, "bc") + packetBytes(9, 0, 0, "w");
  StandardPipe pipe(0);
  pipe.feed(in);
  CapturedMessages log;
  Seen seen;
  PacketContext ctx;
  initPacketContext(&ctx, &seen);
  PacketFilter* f = newPacketFilter("-", nullptr, "M=10");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->srcStream->fd, 0);
  EXPECT_EQ(filterPackets(f, kRecordAll, &ctx), 0) << log.text();
  freePacketFilter(f);
  EXPECT_EQ(seen, (Seen{"10.0.1:a", "10.0.2:bc"}));
  EXPECT_EQ(log.text(), "");
  // fcntl gives -1 for a closed descriptor; 0 means it is open without the close-on-exec flag.
  EXPECT_EQ(::fcntl(0, F_GETFD), 0) << "standard input is not closed";
}

TEST_F(PacketFilterTest, TruncatedPipeInputFails) {
  // The pipe holds 10 + 8 + 8192 = 8210 bytes. The piece reported as short asks for the last 826
  // of the 9000 body bytes, so 8174 were passed before it; with the 18 bytes ahead of the body
  // that is 8192, leaving 18 bytes for a request of 826.
  std::string in = packetBytes(10, 0, 1, "a") + packetBytes(9, 0, 0, std::string(9000, 'u')).substr(0, 8 + 8192);
  StandardPipe pipe(0);
  pipe.feed(in);
  CapturedMessages log;
  Seen seen;
  PacketContext ctx;
  initPacketContext(&ctx, &seen);
  PacketFilter* f = newPacketFilter("-", nullptr, "M=10");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(filterPackets(f, kRecordAll, &ctx), 1);
  freePacketFilter(f);
  // The pipe is read in pieces: the short piece is the one reported.
  EXPECT_EQ(log.text().rfind("nextFetchItem: premature EOF (826 bytes requested)\n", 0), 0u) << log.text();
}

// The three calls fail for one reason each: a bad match string with a readable input, a missing
// input, and an output in a directory that does not exist. TearDown also checks that a refused
// creation keeps no memory.
TEST_F(PacketFilterTest, CreationFailures) {
  CapturedMessages log;
  writeFile(dir_.file("in.pac"), "");
  EXPECT_EQ(newPacketFilter(dir_.file("in.pac").c_str(), nullptr, "Q=3"), nullptr);
  EXPECT_EQ(newPacketFilter(dir_.file("none.pac").c_str(), nullptr, nullptr), nullptr);
  EXPECT_EQ(newPacketFilter(nullptr, dir_.file("no/such/dir.pac").c_str(), nullptr), nullptr);
  EXPECT_EQ(log.text(), "newPacketFilter: error parsing match string\n"
                        "openFD: Cannot open file '" + dir_.file("none.pac") + "'\n"
                        "creatFD: Cannot create file '" + dir_.file("no/such/dir.pac") + "'\n");
}

TEST_F(PacketFilterTest, PutPacIncludeRoundTripsThroughTheFilter) {
  writeFile(dir_.file("part.pac"), packetBytes(10, 0, 0, "p"));
  std::string out = dir_.file("main.pac");
  PacketFilter* w = newPacketFilter(nullptr, out.c_str(), nullptr);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(putPacInclude(w->dstStream, dir_.file("part.pac").c_str()), 0);
  // The writing filter is freed before its file is read back and opened as an input.
  freePacketFilter(w);
  EXPECT_EQ(readFile(out).size() % 2, 0u);
  Seen seen;
  PacketContext ctx;
  initPacketContext(&ctx, &seen);
  PacketFilter* r = newPacketFilter(out.c_str(), nullptr, nullptr);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(filterPackets(r, kRecordAll, &ctx), 0);
  freePacketFilter(r);
  EXPECT_EQ(seen, (Seen{"10.0.0:p"}));
}

}  // namespace
