// Perft speed: times perft 6 from the start position and perft 5 on Kiwipete on the main block.
// Each count is timed alone (wall and processor seconds), without the program's start-up.
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "block.h"
#include "board.h"
#include "driver.h"

namespace {

struct Run {
  const char* name;
  const char* fen;
  int depth;
  uint64_t leaves;  // the published total, so a fast but wrong build shows at once
};

// "quick" runs one ply less (for a smoke test of the benchmark itself).
const Run kRuns[] = {
    {"start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 6, 119060324},
    {"kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", 5, 193690690},
};
const uint64_t kQuickLeaves[] = {4865609, 4085603};

}  // namespace

int main(int argc, char** argv) {
  bool quick = argc > 1 && strcmp(argv[1], "quick") == 0;
  InitializeStartupTables();
  search_blocks[0] = AllocateSearchBlock();
  if (!search_blocks[0]) return 1;
  SearchBlock* block = search_blocks[0];
  int status = 0;
  for (size_t i = 0; i < sizeof(kRuns) / sizeof(kRuns[0]); i++) {
    const Run& run = kRuns[i];
    char words[32][128];
    int count = TokenizeLine(run.fen, words, " ");
    if (!SetPositionFromFen(&block->ply_states[0], count, words, 0)) return 1;
    block->ply_states[1] = block->ply_states[0];
    block->list_end[0] = block->move_buffer;
    int depth = quick ? run.depth - 1 : run.depth;
    uint64_t expected = quick ? kQuickLeaves[i] : run.leaves;
    perft_leaves = 0;
    const std::clock_t cpu_start = std::clock();
    auto start = std::chrono::steady_clock::now();
    PerftCount(block, 1, depth, wtm);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double cpu = double(std::clock() - cpu_start) / CLOCKS_PER_SEC;
    printf("%-9s perft %d  leaves %" PRIu64 "  seconds %.3f  cpu %.3f  leaves/second %.0f%s\n",
           run.name, depth, perft_leaves, seconds, cpu,
           seconds > 0 ? double(perft_leaves) / seconds : 0.0,
           perft_leaves == expected ? "" : "  WRONG COUNT");
    if (perft_leaves != expected) status = 1;
  }
  return status;
}
