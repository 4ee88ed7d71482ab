// Search benchmark: the six benchmark positions searched to fixed depths on one thread; prints
// nodes, time and nodes per second for each and in total.
//
//   malvox_search_bench [plies [game]]   plies taken off each position's full depth (default 2;
//                                        0 runs the full depths of the "bench" command); "game"
//                                        searches with the tables of a real game (48M, 1536K)
//                                        in place of the small ones a fresh program has
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench_support.h"

namespace {

constexpr BenchPosition kPositions[6] = {
    {"3r1k2/4npp1/1ppr3p/p6P/P2PPPP1/1NR5/5K2/2R5 w", 11},
    {"rnbqkb1r/p3pppp/1p6/2ppP3/3N4/2P5/PPP1QPPP/R1B1KB1R w KQkq", 11},
    {"4b3/p3kp2/6p1/3pP2p/2pP1P2/4K1P1/P3N2P/8 w", 14},
    {"r3r1k1/ppqb1ppp/8/4p1NQ/8/2P5/PP3PPP/R3R1K1 b", 11},
    {"2r2rk1/1bqnbpp1/1p1ppn1p/pP6/N1P1P3/P2B1N1P/1B2QPP1/R2R2K1 b", 12},
    {"r1bqk2r/pp2bppp/2p5/3pP3/P2Q1P2/2N1B3/1PP3PP/R4RK1 b kq", 11},
};

}  // namespace

int main(int argc, char** argv) {
  int reduce = 2;
  int game_tables = 0;
  if (argc > 1) {
    char* end = nullptr;
    const long n = strtol(argv[1], &end, 10);
    game_tables = argc > 2 && strcmp(argv[2], "game") == 0;
    if (!end || *end || n < 0 || n > 10 || argc > 3 || (argc > 2 && !game_tables)) {
      fprintf(stderr, "usage: %s [plies taken off each depth, 0..10 [game]]\n", argv[0]);
      return 2;
    }
    reduce = int(n);
  }
  if (!InitializeBenchEngine(game_tables)) {
    fprintf(stderr, "not enough memory for the search blocks and hash tables\n");
    return 1;
  }
  uint64_t total_nodes = 0;
  int64_t total_time = 0;
  printf("pos  depth         nodes      time         nps  move\n");
  for (int i = 0; i < 6; i++) {
    const BenchPosition& p = kPositions[i];
    BenchResult r;
    if (!SearchBenchPosition(p.fen, p.depth - reduce, &r)) {
      fprintf(stderr, "position %d was refused\n", i + 1);
      return 1;
    }
    total_nodes += r.nodes;
    total_time += r.time;
    const uint64_t nps = r.time > 0 ? r.nodes * 100 / uint64_t(r.time) : 0;
    printf("%3d  %5d  %12" PRIu64 "  %8.2f  %10" PRIu64 "  %s\n", i + 1, search_depth_limit,
           r.nodes, r.time / 100.0, nps, BenchMoveText(p.fen, r.move));
  }
  const uint64_t nps = total_time > 0 ? total_nodes * 100 / uint64_t(total_time) : 0;
  printf("total        %12" PRIu64 "  %8.2f  %10" PRIu64 "\n", total_nodes, total_time / 100.0,
         nps);
  return 0;
}
