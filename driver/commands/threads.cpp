// Thread settings: the number of search threads ("mt", "smpmt") and how the parallel search
// splits ("smpgroup", "smpmin", "smproot").
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "driver.h"
#include "search.h"

namespace {

// A count word: decimal digits only, within 0..limit. 0 when the word is no such count.
int ReadCount(const char* word, int limit, int* value) {
  if (*word < '0' || *word > '9') return 0;
  char* end = nullptr;
  errno = 0;
  const long n = strtol(word, &end, 10);
  if (*end || errno || n > limit) return 0;
  *value = int(n);
  return 1;
}

}  // namespace

int CommandSmpMt(SearchBlock*) {
  int threads = 0;
  if (arg_count < 2 || !ReadCount(arg_words[1], INT_MAX, &threads)) {
    printf("usage:  smpmt=<threads>\n");
    return 1;
  }
  // The helper shares the slots and tables: the search ends first, and the line runs after it.
  if (thinking || pondering || search_nesting) return 3;
  max_threads = threads;
  if (max_threads > kMaxThreads) {
    LogPrint(4095, "ERROR - Malvox was compiled with CPUS=%d.", kMaxThreads);
    LogPrint(4095, "  mt can not exceed this value.\n");
    max_threads = kMaxThreads;
  }
  if (max_threads == 0)
    LogPrint(128, "parallel threads disabled.\n");
  else
    LogPrint(128, "max threads set to %d\n", max_threads);
  // The helper leaves its wait loop and ends; a later search with two threads starts a new one.
  if (max_threads <= 1) StopHelperThreads(0);
  return 1;
}

int CommandSmpGroup(SearchBlock*) {
  int group = 0;
  if (arg_count < 2 || !ReadCount(arg_words[1], INT_MAX, &group)) {
    printf("usage:  smpgroup <threads>\n");
    return 1;
  }
  max_thread_group = group;
  LogPrint(128, "maximum thread group size set to %d\n", group);
  return 1;
}

int CommandSmpMin(SearchBlock*) {
  int plies = 0;
  if (arg_count < 2 || !ReadCount(arg_words[1], INT_MAX / kPly, &plies)) {
    printf("usage:  smpmin <plies>\n");
    return 1;
  }
  min_thread_depth = plies * kPly;
  LogPrint(128, "minimum thread depth set to %d\n", plies * kPly);
  return 1;
}

int CommandSmpRoot(SearchBlock*) {
  int value = 0;
  if (arg_count < 2 || !ReadCount(arg_words[1], INT_MAX, &value)) {
    printf("usage:  smproot 0|1\n");
    return 1;
  }
  split_at_root = value;
  LogPrint(128, value ? "SMP search split at ply >= 1\n" : "SMP search split at ply > 1\n");
  return 1;
}
