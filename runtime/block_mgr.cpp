#include "runtime/block_mgr.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "runtime/error.h"
#include "runtime/exit.h"
#include "runtime/settings.h"

namespace {
// Items follow the chunk header at an offset that keeps them aligned.
constexpr uint64_t kChunkHeader =
    (sizeof(BlockChunk) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) *
    alignof(std::max_align_t);
constexpr uint64_t kMaxChunkBytes = 4294967258u;

// Where pool statistics go, decided at the first pool freed in the process;
// pools are freed on any thread, one report line at a time.
struct PoolReports {
  std::mutex lock;
  bool decided = false;
  FILE* stream = nullptr;
};
PoolReports gReports;

void reportPool(const BlockMgr* pool) {
  std::lock_guard<std::mutex> hold(gReports.lock);
  if (!gReports.decided) {
    gReports.decided = true;
    // Without BLOCKMGR the stream stays null and pools are freed silently; a value other than the
    // two spellings of stdout selects stderr.
    const char* where = ourGetEnv("BLOCKMGR");
    if (where == nullptr) {
      gReports.stream = nullptr;
    } else if (std::strcmp(where, "stdout") == 0 || std::strcmp(where, "STDOUT") == 0) {
      gReports.stream = stdout;
    } else {
      gReports.stream = stderr;
    }
  }
  if (gReports.stream != nullptr) {
    std::fprintf(gReports.stream, "BlockMgr: items allocated %d, free %d, used %d\n", pool->itemsAllocated,
                 pool->chunkLeft + pool->freeCount, pool->itemsAllocated - pool->chunkLeft);
    std::fflush(gReports.stream);
  }
}

void freeChunk(Object* object) { freeObject(object); }
void freePoolObject(Object* object) { freeBlockMgr(static_cast<BlockMgr*>(object)); }

// The items of the pool's first chunk, or of a further one: the count asked
// for, cut to what one chunk holds.
int32_t chunkItems(const BlockMgr* pool, bool first) {
  int32_t count = first ? pool->firstChunkCount : pool->nextChunkCount;
  const uint64_t itemSize = static_cast<uint32_t>(pool->itemSize);
  if (count > 0 && uint64_t(count) * itemSize + kChunkHeader > kMaxChunkBytes)
    count = static_cast<int32_t>(4294967246u / itemSize);
  return count;
}

void* newChunkItem(BlockMgr* pool) {
  const int32_t count = chunkItems(pool, pool->chunks == nullptr);
  if (count <= 0) {
    Error("blockMgr: no more items\n");
    ourExit(1);
  }
  const uint64_t itemSize = static_cast<uint32_t>(pool->itemSize);
  const uint64_t bytes = uint64_t(count) * itemSize + kChunkHeader;
  pool->itemsAllocated += count;
  auto* chunk = static_cast<BlockChunk*>(newObject(static_cast<uint32_t>(bytes)));
  chunk->freeMth = freeChunk;
  takeRef(chunk);
  chunk->next = pool->chunks;
  pool->chunks = chunk;
  char* first = reinterpret_cast<char*>(chunk) + kChunkHeader;
  pool->chunkNext = first + itemSize;
  pool->chunkLeft = count - 1;
  return first;
}
}  // namespace

BlockMgr* newBlockMgr(int32_t itemSize, int32_t firstChunkCount, int32_t nextChunkCount) {
  // Items must hold the free-list link and keep pointer alignment.
  int32_t minimum = static_cast<int32_t>(sizeof(void*));
  if (itemSize < minimum) itemSize = minimum;
  // Rounds up to a multiple of the pointer size: with 8-byte pointers, 20 becomes 24.
  itemSize = (itemSize + minimum - 1) / minimum * minimum;
  auto* pool = newObjectOf<BlockMgr>(freePoolObject);
  pool->itemSize = itemSize;
  pool->firstChunkCount = firstChunkCount;
  pool->nextChunkCount = nextChunkCount;
  return pool;
}

void* getBlockItem(BlockMgr* pool) {
  if (pool->chunkLeft > 0) {
    --pool->chunkLeft;
    void* item = pool->chunkNext;
    pool->chunkNext += pool->itemSize;
    return item;
  }
  if (pool->freeCount > 0) {
    void* item = pool->freeList;
    // The item's first word holds the link giveItem stored, so the item given back last is taken
    // first.
    std::memcpy(&pool->freeList, item, sizeof(void*));
    --pool->freeCount;
    pool->chunkLeft = 0;
    return item;
  }
  return newChunkItem(pool);
}

void rewindBlockMgr(BlockMgr* pool) {
  // The free list is built from the newest chunk's last item to the oldest
  // chunk's first, so that it hands them out from the oldest chunk's first.
  pool->freeList = nullptr;
  pool->freeCount = 0;
  const uint64_t itemSize = static_cast<uint32_t>(pool->itemSize);
  for (BlockChunk* chunk = pool->chunks; chunk != nullptr; chunk = chunk->next) {
    char* const first = reinterpret_cast<char*>(chunk) + kChunkHeader;
    for (int32_t i = chunkItems(pool, chunk->next == nullptr); i-- > 0;) {
      char* item = first + uint64_t(i) * itemSize;
      std::memcpy(item, &pool->freeList, sizeof(void*));
      pool->freeList = item;
      ++pool->freeCount;
    }
  }
  pool->chunkLeft = 0;
  pool->chunkNext = nullptr;
}

void freeBlockMgr(BlockMgr* pool) {
  reportPool(pool);
  for (BlockChunk* chunk = pool->chunks; chunk != nullptr;) {
    // Read before the release, which may free the chunk.
    BlockChunk* next = chunk->next;
    releaseRef(chunk);
    chunk = next;
  }
  pool->chunks = nullptr;
  // The holder's reference, if any, dies with the pool.
  pool->refCount = 0;
  freeObject(pool);
}

void resetBlockMgrReports() {
  std::lock_guard<std::mutex> hold(gReports.lock);
  gReports.decided = false;
  gReports.stream = nullptr;
}
