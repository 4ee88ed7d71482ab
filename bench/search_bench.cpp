// Search benchmark: the six benchmark positions searched to fixed depths on one thread; prints
// nodes, time and nodes per second for each and in total.
//
//   malvox_search_bench [plies]   plies taken off each position's full depth (default 2;
//                                 0 runs the full depths of the "bench" command)
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board.h"
#include "driver.h"
#include "search.h"

namespace {

struct BenchPosition {
  const char* fen;
  int depth;
};

constexpr BenchPosition kPositions[6] = {
    {"3r1k2/4npp1/1ppr3p/p6P/P2PPPP1/1NR5/5K2/2R5 w", 11},
    {"rnbqkb1r/p3pppp/1p6/2ppP3/3N4/2P5/PPP1QPPP/R1B1KB1R w KQkq", 11},
    {"4b3/p3kp2/6p1/3pP2p/2pP1P2/4K1P1/P3N2P/8 w", 14},
    {"r3r1k1/ppqb1ppp/8/4p1NQ/8/2P5/PP3PPP/R3R1K1 b", 11},
    {"2r2rk1/1bqnbpp1/1p1ppn1p/pP6/N1P1P3/P2B1N1P/1B2QPP1/R2R2K1 b", 12},
    {"r1bqk2r/pp2bppp/2p5/3pP3/P2Q1P2/2N1B3/1PP3PP/R4RK1 b kq", 11},
};

int InitializeEngine() {
  for (int i = 0; i < kMaxBlocks; i++) {
    search_blocks[i] = AllocateSearchBlock();
    if (!search_blocks[i]) return 0;
  }
  SearchBlock* block = search_blocks[0];
  block->in_use = 1;
  block->split_ply = 1;
  InitializeStartupTables();
  SetStartPosition(&block->ply_states[0]);
  block->list_end[0] = block->move_buffer;
  block->list_end[1] = block->move_buffer;
  return AllocateHashTables();
}

}  // namespace

int main(int argc, char** argv) {
  int reduce = 2;
  if (argc > 1) {
    char* end = nullptr;
    const long n = strtol(argv[1], &end, 10);
    if (!end || *end || n < 0 || n > 10) {
      fprintf(stderr, "usage: %s [plies taken off each depth, 0..10]\n", argv[0]);
      return 2;
    }
    reduce = int(n);
  }
  if (!InitializeEngine()) {
    fprintf(stderr, "not enough memory for the search blocks and hash tables\n");
    return 1;
  }
  SearchBlock* block = search_blocks[0];
  display_options = 0;
  fixed_move_time = 90000;
  test_mode = 1;
  uint64_t total_nodes = 0;
  int64_t total_time = 0;
  printf("pos  depth         nodes      time         nps  move\n");
  for (int i = 0; i < 6; i++) {
    const BenchPosition& p = kPositions[i];
    char words[kArgWordCount][kArgWordSize];
    const int count = TokenizeLine(p.fen, words, " ");
    if (!SetPositionFromFen(&block->ply_states[0], count, words, 0)) {
      fprintf(stderr, "position %d was refused\n", i + 1);
      return 1;
    }
    const int depth = p.depth - reduce < 1 ? 1 : p.depth - reduce;
    search_depth_limit = depth;
    ClearHashTables();
    last_pv.pathl = 0;
    last_pv.pv_depth = 0;
    block->ply_states[1] = block->ply_states[0];
    lazy_eval_margin = 200;
    lazy_eval_margin2 = 300;
    const int side = wtm;
    const int start = ReadTimer(1);
    thinking = 1;
    IterativeSearch(side, 1, 0);
    thinking = 0;
    const int elapsed = ReadTimer(1) - start;
    const uint64_t nodes = block->node_count;
    total_nodes += nodes;
    total_time += elapsed;
    const uint64_t nps = elapsed > 0 ? nodes * 100 / uint64_t(elapsed) : 0;
    printf("%3d  %5d  %12" PRIu64 "  %8.2f  %10" PRIu64 "  %s\n", i + 1, depth, nodes,
           elapsed / 100.0, nps, FormatSanMove(block, block->pv_stack[0].pv_moves[1], 1, side));
  }
  const uint64_t nps = total_time > 0 ? total_nodes * 100 / uint64_t(total_time) : 0;
  printf("total        %12" PRIu64 "  %8.2f  %10" PRIu64 "\n", total_nodes, total_time / 100.0,
         nps);
  return 0;
}
