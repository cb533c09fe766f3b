#pragma once
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "runtime/object.h"

// A pool of fixed-size items carved from chunks. Items come from the rest of
// the newest chunk first, then from the free list, and only then from a new
// chunk. A free item's first word links to the next free item.
struct BlockChunk : Object {
  BlockChunk* next;
};

struct BlockMgr : Object {
  int32_t itemsAllocated;
  int32_t freeCount;
  int32_t itemSize;
  int32_t firstChunkCount;
  int32_t nextChunkCount;
  int32_t chunkLeft;
  char* chunkNext;
  void* freeList;
  BlockChunk* chunks;
};

BlockMgr* newBlockMgr(int32_t itemSize, int32_t firstChunkCount, int32_t nextChunkCount);
void* getBlockItem(BlockMgr* pool);
void freeBlockMgr(BlockMgr* pool);
// Every item of the pool free again (whatever held them is gone), handed out
// in the order of a fresh pool: its chunks from the oldest, each item by
// item, and only then new chunks. Reuses the memory without its cost.
void rewindBlockMgr(BlockMgr* pool);

void resetBlockMgrReports();  // read BLOCKMGR again at the next pool freed (tests)

template <class Item>
Item* takeItem(BlockMgr* pool) {
  static_assert(std::is_trivially_destructible_v<Item>);
  static_assert(sizeof(Item) >= sizeof(void*), "free items hold the link");
  return static_cast<Item*>(getBlockItem(pool));
}

template <class Item>
void giveItem(BlockMgr* pool, Item* item) {
  std::memcpy(static_cast<void*>(item), &pool->freeList, sizeof(void*));
  pool->freeList = item;
  ++pool->freeCount;
}
