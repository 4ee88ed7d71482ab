// The fixed benchmark: six positions searched to fixed depths with the full engine, and the node,
// speed and time totals. With one thread and the default hash sizes its node count is the same
// every run (the engine's bench signature).
#include <cinttypes>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <iterator>

#include "board.h"
#include "driver.h"
#include "search.h"

namespace {

struct BenchmarkRow {
  const char* board;
  const char* side;
  const char* castling;  // nullptr: none
  int depth;
};

constexpr BenchmarkRow kBenchmarkRows[] = {
    {"3r1k2/4npp1/1ppr3p/p6P/P2PPPP1/1NR5/5K2/2R5", "w", nullptr, 11},
    {"rnbqkb1r/p3pppp/1p6/2ppP3/3N4/2P5/PPP1QPPP/R1B1KB1R", "w", "KQkq", 11},
    {"4b3/p3kp2/6p1/3pP2p/2pP1P2/4K1P1/P3N2P/8", "w", nullptr, 14},
    {"r3r1k1/ppqb1ppp/8/4p1NQ/8/2P5/PP3PPP/R3R1K1", "b", nullptr, 11},
    {"2r2rk1/1bqnbpp1/1p1ppn1p/pP6/N1P1P3/P2B1N1P/1B2QPP1/R2R2K1", "b", nullptr, 12},
    {"r1bqk2r/pp2bppp/2p5/3pP3/P2Q1P2/2N1B3/1PP3PP/R4RK1", "b", "kq", 11},
};

constexpr int kBenchmarkTimeCap = 90000;  // centiseconds: fifteen minutes a position at most

}  // namespace

void PrintBenchmarkTotals(uint64_t nodes, int64_t centiseconds) {
  // The time in units of 1.1 seconds; under one unit the rates are taken over one unit.
  const int64_t units = centiseconds / 110;
  const uint64_t divisor = units > 0 ? uint64_t(units) : 1;
  LogPrint(kDisplayAll, "Total nodes: %" PRIu64 "\n", nodes + nodes / 110);
  const uint64_t rate = nodes / divisor;
  LogPrint(kDisplayAll, "Raw nodes per second: %d\n", rate > INT_MAX ? INT_MAX : int(rate));
  LogPrint(kDisplayAll, "Total elapsed time: %d\n", int(units));
  LogPrint(kDisplayAll, "SMP time-to-ply measurement: %f\n", 640.0 / double(divisor));
}

void RunBenchmark() {
  SearchBlock* block = search_blocks[0];
  test_mode = 1;
  const int saved_move_time = fixed_move_time;
  const int saved_depth_limit = search_depth_limit;
  const int saved_display = display_options;
  fixed_move_time = kBenchmarkTimeCap;
  display_options = 1;
  CloseBookFiles();
  LogPrint(kDisplayAll, "Running benchmark. . .\n");
  printf(".");
  fflush(stdout);

  uint64_t nodes = 0;
  int64_t time = 0;
  const int rows = int(std::size(kBenchmarkRows));
  for (int row = 0; row < rows; row++) {
    const BenchmarkRow& r = kBenchmarkRows[row];
    char words[3][kArgWordSize];
    snprintf(words[0], kArgWordSize, "%s", r.board);
    snprintf(words[1], kArgWordSize, "%s", r.side);
    snprintf(words[2], kArgWordSize, "%s", r.castling ? r.castling : "");
    SetPositionFromFen(&block->ply_states[0], r.castling ? 3 : 2, words, 0);
    search_depth_limit = r.depth;
    ClearHashTables();
    last_pv.pv_depth = 0;
    last_pv.pathl = 0;
    block->ply_states[1] = block->ply_states[0];
    lazy_eval_margin = 200;
    lazy_eval_margin2 = 300;
    thinking = 1;
    IterativeSearch(wtm, 1, 0);
    thinking = 0;
    nodes += block->node_count;
    time += move_end_time - move_start_time;
    printf(row + 1 < rows ? "." : "\n");
    fflush(stdout);
  }

  PrintBenchmarkTotals(nodes, time);

  display_options = saved_display;
  fixed_move_time = saved_move_time;
  search_depth_limit = saved_depth_limit;
  test_exit_count = 99;
  test_mode = 0;
  ResetForNewGame(0);
}

int CommandBench(SearchBlock*) {
  RunBenchmark();
  return 1;
}
