/*
 * Checks the counting allocator and the reference-counted objects built on it. getBytes and
 * freeBytes keep a current total and a peak, which the tests compare with the total at their
 * start, as other code may already hold memory. Objects begin with a count of 0, and Ref raises
 * and lowers it, calling the object's free method when it returns to 0.
 */
#include "runtime/memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "runtime/object.h"
#include "test_support.h"

namespace {

TEST(Memory, FreeRestoresCountAndKeepsPeak) {
  uint32_t start = byteCnt();
  void* a = getBytes(100);
  void* b = getBytes(28);
  EXPECT_EQ(byteCnt(), start + 128);
  uint32_t peak = highCnt();
  // Not an exact value, because an earlier test may have set a higher peak.
  EXPECT_GE(peak, start + 128);
  freeBytes(a);
  freeBytes(b);
  EXPECT_EQ(byteCnt(), start);
  EXPECT_EQ(highCnt(), peak);
}

TEST(Memory, TrackedBlocksLeftBehindCanBeFreed) {
  const uint32_t before = byteCnt();
  void* kept = getBytes(8);  // before tracking: never swept
  trackBytes(true);
  void* freed = getBytes(100);
  getBytes(200);  // abandoned, as by an exit in the middle of a run
  getBytes(300);
  freeBytes(freed);
  // Of the 600 tracked bytes 100 were freed, which leaves 500 besides the 8 taken before tracking.
  EXPECT_EQ(byteCnt(), before + 8 + 500);
  freeTrackedBytes();
  trackBytes(false);
  EXPECT_EQ(byteCnt(), before + 8);
  freeBytes(kept);
  EXPECT_EQ(byteCnt(), before);
}

TEST(Memory, CountsStayExactWhenThreadsAllocateAtOnce) {
  const uint32_t before = byteCnt();
  resetHighCnt();
  constexpr int kThreads = 4, kRounds = 20000;
  // Each thread holds at most two blocks of 100 bytes at a time.
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([] {
      void* held = getBytes(100);
      for (int i = 0; i < kRounds; ++i) {
        void* next = getBytes(100);
        freeBytes(held);
        // The new block is taken before the old one is freed, so each thread briefly holds 200
        // bytes.
        held = next;
      }
      freeBytes(held);
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(byteCnt(), before);
  // One thread alone reaches 200 bytes, and four at their peak together reach 4 * 200 = 800. A
  // lost update would also leave the final total off.
  EXPECT_GE(highCnt(), before + 200);
  EXPECT_LE(highCnt(), before + kThreads * 200);
}

TEST(Memory, BlocksAreAlignedAndUsable) {
  void* p = getBytes(33);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(std::max_align_t), 0u);
  std::memset(p, 0xab, 33);
  freeBytes(p);
}

TEST(MemoryDeathTest, TrapRejectsOversizedRequests) {
  EXPECT_EQ(maxRequestBytes(), 4294967258u);
  // The limit itself is accepted with 0; one byte more ends the process.
  EXPECT_EQ(getBytesTrap("me", "buffer", 4294967258u), 0);
  EXPECT_EXIT(getBytesTrap("newObjectIIV", "object", 4294967259u), testing::ExitedWithCode(1),
              "newObjectIIV: 4294967259 byte object exceeds 4294967258 byte maximum!");
}

struct Sample : Object {
  int32_t payload;
};

int gFreed = 0;
// Takes the place of the default free method, so it must call freeObject itself or the memory
// would stay counted.
void countingFree(Object* o) {
  ++gFreed;
  freeObject(o);
}

TEST(Objects, ReleaseAtZeroCallsTheFreeMethod) {
  gFreed = 0;
  uint32_t start = byteCnt();
  auto* s = newObjectOf<Sample>(countingFree);
  EXPECT_EQ(s->refCount, 0) << "count 0 at birth";
  {
    // The first Ref brings the count to 1 and the copy to 2. Leaving the block drops both, and the
    // free method must run once, not twice.
    Ref<Sample> first(s);
    Ref<Sample> second = first;
    EXPECT_EQ(s->refCount, 2);
  }
  EXPECT_EQ(gFreed, 1);
  EXPECT_EQ(byteCnt(), start);
}

TEST(Objects, ArrayTailSizing) {
  uint32_t start = byteCnt();
  Object* o = newObjectIIV(16, 4, 10);
  // The base size of 16 already includes one array element, so ten elements of 4 bytes add only
  // nine: 16 + 36 = 52.
  EXPECT_EQ(byteCnt(), start + 16 + 9 * 4);
  freeObject(o);
  EXPECT_EQ(byteCnt(), start);
}

TEST(Objects, FreeingAReferencedObjectWarnsAndFrees) {
  CapturedMessages messages;
  uint32_t start = byteCnt();
  Object* o = newObject(sizeof(Object));
  // Set by hand to imitate three holders; freeObject only warns about them and releases the memory
  // anyway.
  o->refCount = 3;
  freeObject(o);
  EXPECT_EQ(byteCnt(), start);
  std::string text = messages.text();
  // The address in the message varies from run to run, so only the text before and after it is
  // checked. rfind with position 0 tests the beginning of the text.
  EXPECT_EQ(text.rfind("freeObject: object (0x", 0), 0u) << text;
  EXPECT_NE(text.find(") has non-zero reference count (3)\n"), std::string::npos) << text;
}

}  // namespace
