// The interpreter's side of the analysis commands: "perft".
#include <cinttypes>
#include <cstdio>
#include <ctime>

#include "driver.h"

namespace {

// Processor time in milliseconds; -1 when the clock is not available.
long ProcessorMilliseconds() {
  std::clock_t now = std::clock();
  return now == std::clock_t(-1) ? -1 : long(now / (CLOCKS_PER_SEC / 1000));
}

}  // namespace

int CommandPerft(SearchBlock* block) {
  // Start on a fresh tick so the first interval is a whole one.
  long first = ProcessorMilliseconds();
  while (first >= 0 && ProcessorMilliseconds() == first) {
  }
  long start = ProcessorMilliseconds();
  if (arg_count < 2) {
    printf("usage:  perft <maxply>\n");
    return 1;
  }
  block->ply_states[1] = block->ply_states[0];
  block->list_end[0] = block->move_buffer;
  int depth = WordNumber(arg_words[1]);
  if (depth <= 0) {
    LogPrint(kDisplayGeneral, "usage:  perft <maxply>\n");
    return 1;
  }
  // The move buffer and the per-ply arrays bound the depth.
  int limit = PerftDepthLimit(block, 1);
  if (depth > limit) {
    printf("perft depth %d is too deep (at most %d).\n", depth, limit);
    return 1;
  }
  perft_leaves = 0;
  PerftCount(block, 1, depth, wtm);
  float seconds = float(ProcessorMilliseconds() - start) / 1000.0f;
  printf("total moves=%" PRIu64 "  time=%.2f\n", perft_leaves, seconds);
  return 1;
}
