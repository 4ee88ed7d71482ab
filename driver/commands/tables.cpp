// The endgame-table commands: "egtb" (set the tables up, show a table line, limit the men),
// "cache" (the block cache's memory), "swindle", and the table set-up that "tbpath" repeats.
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "driver.h"
#include "egtb.h"
#include "search.h"

namespace {

constexpr uint64_t kDefaultCacheSize = 1048576;
constexpr uint64_t kNoCacheBelow = 32;  // smaller sizes mean no cache at all

// More memory than the machine has is refused before it is asked for.
uint64_t PhysicalMemory() {
  long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
  return pages > 0 && page > 0 ? uint64_t(pages) * uint64_t(page) : UINT64_MAX;
}

// The cache lets go of its memory before the memory goes.
void ReleaseCache() {
  EgtbSetupCache(nullptr, 0);
  free(egtb_cache);
  egtb_cache = nullptr;
}

void UseDefaultCache(int mask, const char* message) {
  LogPrint(mask, "%s", message);
  ReleaseCache();
  egtb_cache = malloc(kDefaultCacheSize);
  egtb_cache_size = egtb_cache ? kDefaultCacheSize : 0;
}

}  // namespace

void SetUpEndgameTables(int cache_message_mask) {
  egtb_max_pieces = EgtbInitialize(tb_path);
  LogPrint(128, "%d piece tablebase files found\n", egtb_max_pieces);
  if (egtb_bytes_allocated)
    LogPrint(128, "%dkb of RAM used for TB indices and decompression tables\n",
             int((egtb_bytes_allocated + 1023) / 1024));
  if (!egtb_max_pieces) return;
  if (!egtb_cache && egtb_cache_size >= kNoCacheBelow) {
    egtb_cache = malloc(egtb_cache_size);
    if (!egtb_cache) UseDefaultCache(cache_message_mask, "ERROR  EGTB cache malloc failed\n");
  }
  EgtbSetupCache(egtb_cache, egtb_cache_size);
  egtb_initialized = 1;
}

int CommandEgtb(SearchBlock* block) {
  if (!egtb_initialized) {
    LogPrint(128, "EGTB access enabled\n");
    LogPrint(128, "using tbpath=%s\n", tb_path);
    SetUpEndgameTables(128);
    return 1;
  }
  if (arg_count == 1) {
    EgtbShowLine(block, wtm);
  } else if (arg_count == 2) {
    int n = WordNumber(arg_words[1]);
    egtb_max_pieces = n < 0 ? 0 : n > 5 ? 5 : n;
  }
  return 1;
}

int CommandCache(SearchBlock*) {
  if (arg_count < 2) {
    printf("usage:  cache <size>\n");
    return 1;
  }
  const uint64_t size = ParseSizeWord(arg_words[1]);
  ReleaseCache();
  egtb_cache_size = size;
  if (size >= kNoCacheBelow) {
    // A size that holds no block, or more than the machine has, is refused like a failed
    // allocation.
    if (size >= kEgtbCacheEntryBytes && size <= PhysicalMemory()) egtb_cache = malloc(size);
    if (!egtb_cache)
      UseDefaultCache(2095, "ERROR:  unable to malloc specified cache size, using default\n");
  }
  LogPrint(128, "EGTB cache memory = %s bytes.\n", FormatMemorySize(egtb_cache_size));
  EgtbSetupCache(egtb_cache, egtb_cache_size);
  return 1;
}

int CommandSwindle(SearchBlock*) {
  if (arg_count >= 2 && !strcmp(arg_words[1], "on"))
    swindle_mode = 1;
  else if (arg_count >= 2 && !strcmp(arg_words[1], "off"))
    swindle_mode = 0;
  else
    printf("usage:  swindle on|off\n");
  return 1;
}
