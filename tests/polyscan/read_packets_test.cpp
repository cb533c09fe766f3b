/*
 * Runs the packet reader over small files written to a temporary directory: one stream that it
 * passes over silently, and several inputs that end the process. The failing inputs are death
 * tests because the reader exits instead of returning, and each one checks both the exit code and
 * the message on stderr.
 */
#include "polyscan/read_packets.h"

#include <gtest/gtest.h>

#include "runtime/memory.h"
#include "tests/scene/stream_test_support.h"

namespace {

TEST(ReadPackets, SkipsKindsWithoutAnAction) {
  // Cameras, homogeneous arrays other than facet arrays and unknown kinds.
  TempDir dir;
  writeFile(dir.file("scene.pac"), packetBytes(6, 0, 0, "camera") + packetBytes(16, 2, 0, std::string(5000, 'v')) +
                                       packetBytes(200, 0, 0, "?"));
  uint32_t before = byteCnt();
  CapturedMessages log;
  readPackets(dir.file("scene.pac").c_str(), renderActions, nullptr, nullptr);
  EXPECT_EQ(log.text(), "");
  EXPECT_EQ(byteCnt(), before) << "the filter and its streams are freed";
}

TEST(ReadPacketsDeathTest, ExitsWith34WhenTheFilterCannotBeCreated) {
  TempDir dir;
  writeFile(dir.file("scene.pac"), "");
  EXPECT_EXIT(readPackets(dir.file("none.pac").c_str(), renderActions, nullptr, nullptr),
              testing::ExitedWithCode(34), "openFD: Cannot open file");
  // This file exists, so the failure comes from the match string and not from opening.
  EXPECT_EXIT(readPackets(dir.file("scene.pac").c_str(), renderActions, "^", nullptr), testing::ExitedWithCode(34),
              "newPacketFilter: error parsing match string");
}

TEST(ReadPacketsDeathTest, ExitsWith35OnADamagedFile) {
  TempDir dir;
  // The first packet is whole and the second is cut, which gives a different message from a cut in
  // the very first packet, tested below.
  writeFile(dir.file("scene.pac"), packetBytes(99, 0, 0, "x") + packetBytes(10, 0, 0, std::string(100, 'v')).substr(0, 60));
  EXPECT_EXIT(readPackets(dir.file("scene.pac").c_str(), renderActions, nullptr, nullptr),
              testing::ExitedWithCode(35), "premature EOF");
  writeFile(dir.file("scene.pac"), packetBytes(10, 0, 0, std::string(100, 'v')).substr(0, 60));
  EXPECT_EXIT(readPackets(dir.file("scene.pac").c_str(), renderActions, nullptr, nullptr),
              testing::ExitedWithCode(35), "not a packet file \\(or one cut short\\): its first packet claims 100 bytes");
}

}  // namespace
