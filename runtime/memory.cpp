#include "runtime/memory.h"

#include <cstddef>
#include <cstdlib>
#include <type_traits>
#include <cstring>
#include <unordered_set>

#include "runtime/error.h"
#include "runtime/exit.h"
#include "runtime/word_size.h"

namespace {
// The hidden header keeps the requested size; it is padded to the largest
// alignment so the block itself stays aligned for any record.
constexpr size_t kHeaderBytes = alignof(std::max_align_t);
using SizeWord = std::conditional_t<kWordBits == 16, uint16_t, uint32_t>;
constexpr uint64_t kMaxRequest = kWordBits == 16 ? 65500u : 4294967258u;  // 2^32 - 38
constexpr uint64_t kMaxBlock = kWordBits == 16 ? 0xffffu : 0xffffffffu;

struct MemoryCounters {
  uint32_t byteCnt = 0;
  uint32_t highCnt = 0;
};
MemoryCounters gMemory;

struct TrackedBlocks {
  std::unordered_set<void*>* live = nullptr;  // null: tracking off
};
TrackedBlocks gTracked;
}  // namespace

void* getBytes(uint32_t size) {
  void* raw = size <= kMaxBlock ? std::malloc(kHeaderBytes + size) : nullptr;
  if (raw == nullptr) {
    Error("getBytes: error allocating %u byte buffer\n", size);
    Error("getBytes: %ld bytes are currently allocated\n", static_cast<long>(gMemory.byteCnt));
    ourExit(1);
  }
  auto word = static_cast<SizeWord>(size);
  std::memcpy(raw, &word, sizeof word);
  gMemory.byteCnt += size;
  if (gMemory.byteCnt > gMemory.highCnt) gMemory.highCnt = gMemory.byteCnt;
  void* block = static_cast<char*>(raw) + kHeaderBytes;
  if (gTracked.live != nullptr) gTracked.live->insert(block);
  return block;
}

void* getLBytes(uint32_t size) {
  getBytesTrap("getLBytes", "buffer", size);
  return getBytes(size);
}

void freeBytes(void* block) {
  if (block == nullptr) return;
  if (gTracked.live != nullptr) gTracked.live->erase(block);
  char* raw = static_cast<char*>(block) - kHeaderBytes;
  SizeWord word;
  std::memcpy(&word, raw, sizeof word);
  gMemory.byteCnt -= word;
  std::free(raw);
}

int getBytesTrap(const char* caller, const char* what, uint64_t size) {
  if (size > kMaxRequest) {
    Error("%s: %ld byte %s exceeds %u byte maximum!\n", caller, static_cast<long>(size), what,
          static_cast<unsigned>(kMaxRequest));
    ourExit(1);
  }
  return 0;
}

uint64_t maxRequestBytes() { return kMaxRequest; }
uint32_t byteCnt() { return gMemory.byteCnt; }
uint32_t highCnt() { return gMemory.highCnt; }
void resetHighCnt() { gMemory.highCnt = gMemory.byteCnt; }

void trackBytes(bool on) {
  delete gTracked.live;
  gTracked.live = on ? new std::unordered_set<void*>() : nullptr;
}

void freeTrackedBytes() {
  if (gTracked.live == nullptr) return;
  std::unordered_set<void*> left;
  left.swap(*gTracked.live);
  for (void* block : left) freeBytes(block);
}
