/*
 * Wraps malloc so that the bytes in use and their peak are known at any time. Each block is
 * preceded by a header with its size, which freeBytes reads to lower the count, so blocks from
 * getBytes must go back through freeBytes and not through free. Optionally the live blocks are
 * also recorded in a set, from which freeTrackedBytes releases those still left. The counters are
 * atomic and the set has a lock, so threads may share all of this.
 */
#include "runtime/memory.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <type_traits>
#include <unordered_set>

#include "runtime/error.h"
#include "runtime/exit.h"
#include "runtime/word_size.h"

namespace {
// The hidden header keeps the requested size; it is padded to the largest
// alignment so the block itself stays aligned for any record.
constexpr size_t kHeaderBytes = alignof(std::max_align_t);
using SizeWord = std::conditional_t<kWordBits == 16, uint16_t, uint32_t>;
// Limit enforced by getBytesTrap, and so by getLBytes; getBytes alone accepts sizes up to
// kMaxBlock, the largest value SizeWord can store.
constexpr uint64_t kMaxRequest = kWordBits == 16 ? 65500u : 4294967258u;  // 2^32 - 38
constexpr uint64_t kMaxBlock = kWordBits == 16 ? 0xffffu : 0xffffffffu;

// The process's counters: blocks are taken and given back on any thread.
struct MemoryCounters {
  std::atomic<uint32_t> byteCnt{0};
  std::atomic<uint32_t> highCnt{0};
};
MemoryCounters gMemory;

void countTaken(uint32_t size) {
  const uint32_t now = gMemory.byteCnt.fetch_add(size, std::memory_order_relaxed) + size;
  uint32_t high = gMemory.highCnt.load(std::memory_order_relaxed);
  // A failed exchange reloads high: if now is 150 and another thread has just stored 180, the loop
  // ends and 180 stays.
  while (now > high && !gMemory.highCnt.compare_exchange_weak(high, now, std::memory_order_relaxed)) {
  }
}

struct TrackedBlocks {
  std::mutex lock;
  std::atomic<std::unordered_set<void*>*> live{nullptr};  // null: tracking off
};
TrackedBlocks gTracked;

void recordBlock(void* block, bool taken) {
  if (gTracked.live.load(std::memory_order_acquire) == nullptr) return;
  std::lock_guard<std::mutex> hold(gTracked.lock);
  // Loaded again under the lock, because trackBytes may have deleted the set since the first
  // check.
  std::unordered_set<void*>* live = gTracked.live.load(std::memory_order_relaxed);
  if (live == nullptr) return;
  if (taken) live->insert(block);
  else live->erase(block);
}
}  // namespace

void* getBytes(uint32_t size) {
  // The header is added even for size 0, so such a request still gets a block of its own.
  void* raw = size <= kMaxBlock ? std::malloc(kHeaderBytes + size) : nullptr;
  if (raw == nullptr) {
    Error("getBytes: error allocating %u byte buffer\n", size);
    Error("getBytes: %ld bytes are currently allocated\n", static_cast<long>(byteCnt()));
    ourExit(1);
  }
  auto word = static_cast<SizeWord>(size);
  std::memcpy(raw, &word, sizeof word);
  countTaken(size);
  void* block = static_cast<char*>(raw) + kHeaderBytes;
  recordBlock(block, true);
  return block;
}

void* getLBytes(uint32_t size) {
  getBytesTrap("getLBytes", "buffer", size);
  return getBytes(size);
}

void freeBytes(void* block) {
  if (block == nullptr) return;
  // Must come before the free: another thread could otherwise receive and record the same address,
  // and this erase would drop its entry.
  recordBlock(block, false);
  char* raw = static_cast<char*>(block) - kHeaderBytes;
  SizeWord word;
  std::memcpy(&word, raw, sizeof word);
  gMemory.byteCnt.fetch_sub(word, std::memory_order_relaxed);
  std::free(raw);
}

// Takes 64 bits so that a caller can check a computed size before narrowing it; returns only when
// the size fits.
int getBytesTrap(const char* caller, const char* what, uint64_t size) {
  if (size > kMaxRequest) {
    Error("%s: %ld byte %s exceeds %u byte maximum!\n", caller, static_cast<long>(size), what,
          static_cast<unsigned>(kMaxRequest));
    ourExit(1);
  }
  return 0;
}

uint64_t maxRequestBytes() { return kMaxRequest; }
uint32_t byteCnt() { return gMemory.byteCnt.load(std::memory_order_relaxed); }
uint32_t highCnt() { return gMemory.highCnt.load(std::memory_order_relaxed); }
void resetHighCnt() { gMemory.highCnt.store(byteCnt(), std::memory_order_relaxed); }

// Each call starts afresh: turning tracking on again forgets the blocks recorded so far without
// freeing them.
void trackBytes(bool on) {
  std::lock_guard<std::mutex> hold(gTracked.lock);
  delete gTracked.live.exchange(on ? new std::unordered_set<void*>() : nullptr, std::memory_order_acq_rel);
}

void freeTrackedBytes() {
  std::unordered_set<void*> left;
  {
    std::lock_guard<std::mutex> hold(gTracked.lock);
    std::unordered_set<void*>* live = gTracked.live.load(std::memory_order_relaxed);
    if (live == nullptr) return;
    // Emptied into a local set first, because freeBytes takes the same lock and erases from the
    // live set, which would deadlock inside this scope.
    left.swap(*live);
  }
  for (void* block : left) freeBytes(block);
}
