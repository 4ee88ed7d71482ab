// The block cache of the table files: 8192-byte blocks of any table side, found through 32 buckets
// per side and replaced least recently used first. Both search threads read through it under one
// lock, held from the bucket search to the byte, misses included, so a block is never filled twice
// or evicted while it is being filled.
#include <cstdlib>
#include <cstring>

#include "egtb.h"
#include "egtb/compressed_format.h"
#include "egtb/files.h"

struct EgtbCacheNode {
  int32_t table;
  int32_t side;
  uint64_t block;        // within the table side, part bits included
  EgtbCacheNode* older;  // toward the least recently used; the free list's link
  EgtbCacheNode* newer;
  EgtbCacheNode* next;  // bucket chain
  EgtbCacheNode* prev;
  uint8_t* data;   // kEgtbBlockBytesCached bytes
  uint32_t valid;  // bytes of the block that came from the file
};
static_assert(sizeof(EgtbCacheNode) == kEgtbCacheNodeBytes, "cache nodes have a fixed size");

uint64_t cache_entries = 0;
void* egtb_cache = nullptr;
uint64_t egtb_cache_size = 1048576;
std::mutex egtb_cache_lock;

namespace {

EgtbCacheNode* cache_base = nullptr;
EgtbCacheNode* cache_lru_head = nullptr;  // most recently used
EgtbCacheNode* cache_lru_tail = nullptr;  // least recently used
EgtbCacheNode* cache_free = nullptr;

constexpr uint64_t kPartBlocks = uint64_t(1) << 18;  // 2^31 bytes of a part file

void Unlink(EgtbCacheNode* node) {
  if (node->newer)
    node->newer->older = node->older;
  else
    cache_lru_head = node->older;
  if (node->older)
    node->older->newer = node->newer;
  else
    cache_lru_tail = node->newer;
  node->older = node->newer = nullptr;
}

void PushHead(EgtbCacheNode* node) {
  node->newer = nullptr;
  node->older = cache_lru_head;
  if (cache_lru_head) cache_lru_head->newer = node;
  cache_lru_head = node;
  if (!cache_lru_tail) cache_lru_tail = node;
}

EgtbCacheNode** BucketOf(int table, int side, uint64_t block) {
  return &egtb_registry[table].cache_buckets[side][block % kEgtbBuckets];
}

// Out of the chain of its own table side's bucket.
void ChainRemove(EgtbCacheNode* node) {
  if (node->prev)
    node->prev->next = node->next;
  else
    *BucketOf(node->table, node->side, node->block) = node->next;
  if (node->next) node->next->prev = node->prev;
  node->next = node->prev = nullptr;
}

void ChainPushFront(EgtbCacheNode* node, EgtbCacheNode** bucket) {
  node->prev = nullptr;
  node->next = *bucket;
  if (*bucket) (*bucket)->prev = node;
  *bucket = node;
}

int ByteAt(const EgtbCacheNode* node, uint32_t offset) {
  if (offset >= node->valid) return kEgtbNoValue;  // past the end of the file's data
  return int8_t(node->data[offset]);
}

// Fills the node with block `block` of the table side; false when it cannot be read.
bool FillNode(EgtbCacheNode* node, int t, int side, uint64_t block) {
  EgtbTable& r = egtb_registry[t];
  const bool split = r.table_flags & kEgtbSplitFiles;
  const uint64_t part = split ? block / kPartBlocks : 0;
  const uint64_t within = split ? block % kPartBlocks : block;
  if (part >= kEgtbMaxParts) return false;
  FILE*& file = r.part_files[side][part];
  const char* name = r.part_paths[side][part];
  if (!name) return false;
  if (!file) {
    file = fopen(name, "rb");
    if (!file) {
      // Out of file handles: close them all and try once more.
      EgtbCloseFiles();
      file = fopen(name, "rb");
      if (!file) return false;
    }
  }
  if (EgtbDecoder* decoder = r.part_decoders[side][part]) {
    EgtbDecodeState* state = decode_blocks[0] ? decode_blocks[0] : decode_blocks[1];
    if (!state || within >= EgtbDecoderBlockCount(decoder)) return false;
    const uint32_t length = EgtbBlockLength(decoder, within);
    if (EgtbInitDecodeBlock(state, kEgtbDecodeBlockSize, node->data) ||
        EgtbReadBlock(state, decoder, file, within) || EgtbDecodeBlock(state, decoder, length))
      return false;
    node->valid = length;
    return true;
  }
  if (fseeko(file, off_t(within * kEgtbBlockBytes), SEEK_SET) != 0) return false;
  size_t n = fread(node->data, 1, kEgtbBlockBytes, file);
  if (ferror(file) || n == 0) {
    clearerr(file);
    return false;
  }
  // A short last block: what follows is no data, never the tail of an older block.
  memset(node->data + n, 0, kEgtbBlockBytesCached - n);
  node->valid = uint32_t(n);
  return true;
}

}  // namespace

namespace {

// Every node free, every bucket empty, no file open; under the cache lock.
void ResetLocked() {
  for (EgtbTable& r : egtb_registry)
    for (EgtbCacheNode** buckets : r.cache_buckets)
      if (buckets) memset(buckets, 0, kEgtbBuckets * sizeof(EgtbCacheNode*));
  cache_lru_head = cache_lru_tail = cache_free = nullptr;
  EgtbCloseFiles();
  for (uint64_t i = 0; i < cache_entries; i++) {
    EgtbCacheNode* node = &cache_base[i];
    uint8_t* data = node->data;
    *node = EgtbCacheNode{};
    node->data = data;
    node->older = cache_free;
    cache_free = node;
  }
}

}  // namespace

int EgtbSetupCache(void* memory, uint64_t size) {
  std::lock_guard<std::mutex> hold(egtb_cache_lock);
  // Memory that holds no block is no cache at all: every probe then gives no value.
  cache_entries = memory ? size / kEgtbCacheEntryBytes : 0;
  cache_base = cache_entries ? static_cast<EgtbCacheNode*>(memory) : nullptr;
  uint8_t* areas = static_cast<uint8_t*>(memory) + cache_entries * kEgtbCacheNodeBytes;
  for (uint64_t i = 0; i < cache_entries; i++)
    cache_base[i].data = areas + i * kEgtbBlockBytesCached;
  ResetLocked();
  return cache_entries ? 1 : 0;
}

void EgtbCacheReset() {
  std::lock_guard<std::mutex> hold(egtb_cache_lock);
  ResetLocked();
}

int EgtbCacheRead(int t, int side, uint64_t block, uint32_t offset) {
  if (t <= 0 || t >= kEgtbTableCount || side < 0 || side > 1 || offset >= kEgtbBlockBytes)
    return kEgtbNoValue;
  std::lock_guard<std::mutex> hold(egtb_cache_lock);
  EgtbCacheNode** buckets = egtb_registry[t].cache_buckets[side];
  if (!cache_entries || !buckets) return kEgtbNoValue;
  EgtbCacheNode** bucket = &buckets[block % kEgtbBuckets];
  for (EgtbCacheNode* node = *bucket; node; node = node->next) {
    if (node->block != block || node->table != t || node->side != side) continue;
    if (node != cache_lru_head) {
      Unlink(node);
      PushHead(node);
    }
    if (node != *bucket) {
      ChainRemove(node);
      ChainPushFront(node, bucket);
    }
    return ByteAt(node, offset);
  }
  EgtbCacheNode* node = cache_free;
  if (node) {
    cache_free = node->older;
    node->older = nullptr;
  } else {
    node = cache_lru_tail;
    Unlink(node);
    ChainRemove(node);
  }
  node->table = t;
  node->side = side;
  node->block = block;
  if (!FillNode(node, t, side, block)) {
    // Not tried again until the tables are set up anew.
    const bool split = egtb_registry[t].table_flags & kEgtbSplitFiles;
    const uint64_t part = split ? block / kPartBlocks : 0;
    if (part < kEgtbMaxParts) EgtbForgetPart(t, side, int(part));
    node->older = cache_free;
    cache_free = node;
    return kEgtbNoValue;
  }
  PushHead(node);
  ChainPushFront(node, bucket);
  return ByteAt(node, offset);
}
