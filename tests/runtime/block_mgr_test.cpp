/*
 * Checks a pool that cuts fixed-size items from chunks, going through the newest chunk, then the
 * items given back, then a new chunk. The tests tell which source served a request by comparing
 * addresses and reading the pool's own counters, and they use byteCnt() to see whether memory was
 * taken or returned. One test rewinds a used pool and expects its first order again. The last one
 * frees a pool under several BLOCKMGR values and looks at which stream gets the report.
 */
#include "runtime/block_mgr.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "runtime/memory.h"
#include "test_support.h"

namespace {

struct Item24 {
  char bytes[24];
};

TEST(BlockMgr, ChunkOrderFirstThenNext) {
  // The arguments are the item size, the items in the first chunk and the items in each later
  // chunk. The fourth request therefore brings the total to 3 + 5 = 8 and leaves 4 in the new
  // chunk.
  BlockMgr* pool = newBlockMgr(24, 3, 5);
  char* a = static_cast<char*>(getBlockItem(pool));
  char* b = static_cast<char*>(getBlockItem(pool));
  char* c = static_cast<char*>(getBlockItem(pool));
  EXPECT_EQ(b - a, 24) << "items in address order within a chunk";
  EXPECT_EQ(c - b, 24);
  EXPECT_EQ(pool->itemsAllocated, 3);
  char* d = static_cast<char*>(getBlockItem(pool));
  EXPECT_EQ(pool->itemsAllocated, 8) << "the fourth item opens a chunk of five";
  EXPECT_EQ(pool->chunkLeft, 4);
  // The new chunk may lie on either side of the first in memory, so both are accepted.
  EXPECT_TRUE(d < a || d > c + 24);
  freeBlockMgr(pool);
}

TEST(BlockMgr, FreedItemsComeBackOnlyAfterTheNewestChunk) {
  BlockMgr* pool = newBlockMgr(sizeof(Item24), 2, 2);
  auto* first = takeItem<Item24>(pool);
  takeItem<Item24>(pool);
  auto* third = takeItem<Item24>(pool);  // new chunk, one left in it
  giveItem(pool, first);
  EXPECT_EQ(pool->freeCount, 1);
  auto* fourth = takeItem<Item24>(pool);
  EXPECT_NE(fourth, first) << "the rest of the newest chunk goes first";
  EXPECT_EQ(fourth, third + 1);
  EXPECT_EQ(takeItem<Item24>(pool), first) << "then recycled items";
  EXPECT_EQ(pool->freeCount, 0);
  EXPECT_EQ(pool->chunkLeft, 0);
  EXPECT_EQ(pool->itemsAllocated, 4);
  freeBlockMgr(pool);
}

TEST(BlockMgr, FreeListIsLastInFirstOut) {
  // With a next chunk count of 0 the pool can't grow, so after two items only the free list can
  // serve.
  BlockMgr* pool = newBlockMgr(sizeof(Item24), 2, 0);
  auto* a = takeItem<Item24>(pool);
  auto* b = takeItem<Item24>(pool);
  giveItem(pool, a);
  giveItem(pool, b);
  EXPECT_EQ(takeItem<Item24>(pool), b);
  EXPECT_EQ(takeItem<Item24>(pool), a);
  freeBlockMgr(pool);
}

// A rewound pool hands out the items of its chunks again, in the order it
// first did, whatever was taken and given back in between, and only then
// opens a chunk.
TEST(BlockMgr, ARewoundPoolHandsOutItsItemsAsWhenNew) {
  BlockMgr* pool = newBlockMgr(sizeof(Item24), 3, 5);
  std::vector<Item24*> first;
  // 13 items use up the chunks of 3, 5 and 5 exactly, so nothing is left uncut before the rewind.
  for (int i = 0; i < 13; ++i) first.push_back(takeItem<Item24>(pool));
  for (int i : {7, 0, 12, 3}) giveItem(pool, first[static_cast<size_t>(i)]);
  // Takes back the item given last, so the first rewind meets a pool with three items free in
  // mixed order and ten still out. The second round rewinds with all 13 out.
  takeItem<Item24>(pool);
  const uint32_t bytes = byteCnt();
  for (int rounds = 0; rounds < 2; ++rounds) {
    rewindBlockMgr(pool);
    EXPECT_EQ(pool->freeCount, 13);
    for (int i = 0; i < 13; ++i) EXPECT_EQ(takeItem<Item24>(pool), first[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(byteCnt(), bytes) << "no memory taken";
    EXPECT_EQ(pool->itemsAllocated, 13);
  }
  Item24* more = takeItem<Item24>(pool);
  EXPECT_EQ(pool->itemsAllocated, 18) << "a new chunk after the old ones";
  for (Item24* old : first) EXPECT_NE(more, old);
  freeBlockMgr(pool);
}

TEST(BlockMgr, FreeingReturnsAllMemory) {
  // Read before the pool exists, so whatever newBlockMgr itself takes must be returned too.
  uint32_t start = byteCnt();
  BlockMgr* pool = newBlockMgr(40, 20, 20);
  std::set<void*> seen;
  // 95 items need five chunks of 20, hence 100 allocated; insert() reports false if an address is
  // handed out twice.
  for (int i = 0; i < 95; ++i) EXPECT_TRUE(seen.insert(getBlockItem(pool)).second);
  EXPECT_EQ(pool->itemsAllocated, 100);
  freeBlockMgr(pool);
  EXPECT_EQ(byteCnt(), start);
}

TEST(BlockMgrDeathTest, ZeroNextChunkCountRunsOut) {
  // The expected text holds both messages in order, which shows that the third request succeeded
  // and the fourth ended the process.
  EXPECT_EXIT(
      {
        BlockMgr* pool = newBlockMgr(16, 2, 0);
        void* a = getBlockItem(pool);
        getBlockItem(pool);
        giveItem(pool, static_cast<Item24*>(a));
        getBlockItem(pool);  // the free list still serves
        std::fprintf(stderr, "free list served\n");
        getBlockItem(pool);
      },
      testing::ExitedWithCode(1), "free list served\nblockMgr: no more items");
}

TEST(BlockMgr, ReportsGoWhereBlockmgrSays) {
  TempDir dir;
  // This test never creates none.env, so the value tried comes from the environment.
  setSettingsFilePath(dir.file("none.env").c_str());
  struct Case {
    const char* value;
    bool toStdout;
    bool any;
  } cases[] = {{nullptr, false, false}, {"STDOUT", true, true}, {"stdout", true, true},
               {"on", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "unset");
    if (c.value) setenv("BLOCKMGR", c.value, 1); else unsetenv("BLOCKMGR");
    resetBlockMgrReports();
    BlockMgr* pool = newBlockMgr(24, 3, 5);
    // Four items from chunks of 3 and 5 give the report's figures: 8 allocated, 4 uncut, 4 in use.
    for (int i = 0; i < 4; ++i) getBlockItem(pool);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    freeBlockMgr(pool);
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    std::string want = c.any ? "BlockMgr: items allocated 8, free 4, used 4\n" : "";
    // When no report is wanted this compares stderr with an empty string, and the next line does
    // the same for stdout.
    EXPECT_EQ(c.toStdout ? out : err, want);
    EXPECT_EQ(c.toStdout ? err : out, "");
  }
  unsetenv("BLOCKMGR");
  resetBlockMgrReports();
  setSettingsFilePath(nullptr);
}

}  // namespace
