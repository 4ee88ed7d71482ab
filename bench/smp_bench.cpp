// Two-thread benchmark: the same positions searched to the same fixed depths with one and with two
// search threads, in one run; prints the time to depth of each and the speed-up, and at the end
// the speed-up's two parts: the growth of the tree and the node rate of two threads over one.
//
//   malvox_smp_bench [plies [rounds]]   plies taken off each position's depth (default 1), and
//                                        how often the whole set is searched (default 1)
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "bench_support.h"

namespace {

// The six positions of the "bench" command and six middle-game positions of test suites.
constexpr BenchPosition kPositions[] = {
    {"3r1k2/4npp1/1ppr3p/p6P/P2PPPP1/1NR5/5K2/2R5 w", 12},
    {"rnbqkb1r/p3pppp/1p6/2ppP3/3N4/2P5/PPP1QPPP/R1B1KB1R w KQkq", 11},
    {"4b3/p3kp2/6p1/3pP2p/2pP1P2/4K1P1/P3N2P/8 w", 15},
    {"r3r1k1/ppqb1ppp/8/4p1NQ/8/2P5/PP3PPP/R3R1K1 b", 11},
    {"2r2rk1/1bqnbpp1/1p1ppn1p/pP6/N1P1P3/P2B1N1P/1B2QPP1/R2R2K1 b", 12},
    {"r1bqk2r/pp2bppp/2p5/3pP3/P2Q1P2/2N1B3/1PP3PP/R4RK1 b kq", 11},
    {"r1bq1rk1/pp2ppbp/2np1np1/8/3NP3/2N1BP2/PPPQ2PP/R3KB1R w KQ", 11},
    {"r2q1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R2Q1RK1 w", 11},
    {"2rq1rk1/pb1nbppp/1p2pn2/2pp4/3P4/1P1BPN2/PBPN1PPP/2RQ1RK1 w", 11},
    {"r1b2rk1/2q1bppp/p2p1n2/np2p3/3PP3/5N1P/PPBN1PP1/R1BQR1K1 w", 11},
    {"r3kb1r/pp1n1ppp/2p1pn2/q7/2BP4/2N1BP2/PPPQ2PP/R3K2R w KQkq", 11},
    {"8/5pk1/6p1/R6p/7P/6P1/r4PK1/8 w", 13},
};
constexpr int kPositionCount = int(sizeof kPositions / sizeof kPositions[0]);

}  // namespace

int main(int argc, char** argv) {
  int reduce = 1;
  int rounds = 1;
  for (int a = 1; a < argc && a <= 2; a++) {
    char* end = nullptr;
    const long n = strtol(argv[a], &end, 10);
    if (!end || *end || n < 0 || n > (a == 1 ? 10 : 20) || (a == 2 && n < 1)) {
      fprintf(stderr, "usage: %s [plies taken off each depth, 0..10 [rounds, 1..20]]\n", argv[0]);
      return 2;
    }
    if (a == 1)
      reduce = int(n);
    else
      rounds = int(n);
  }
  if (!InitializeBenchEngine(1)) {
    fprintf(stderr, "not enough memory for the search blocks and hash tables\n");
    return 1;
  }

  int64_t total[2] = {0, 0};
  uint64_t total_nodes[2] = {0, 0};
  printf("pos  depth   1 thread   2 threads  speed-up   nodes 1     nodes 2   cpu 2  moves\n");
  for (int round = 0; round < rounds; round++) {
    for (int i = 0; i < kPositionCount; i++) {
      BenchResult r[2];
      for (int t = 0; t < 2; t++) {
        // "mt 1" ends a running helper; "mt 2" lets the next search start one.
        max_threads = t + 1;
        if (t == 0) StopHelperThreads(0);
        if (!SearchBenchPosition(kPositions[i].fen, kPositions[i].depth - reduce, &r[t])) {
          fprintf(stderr, "position %d was refused\n", i + 1);
          return 1;
        }
        total[t] += r[t].time;
        total_nodes[t] += r[t].nodes;
      }
      char san[2][16];
      for (int t = 0; t < 2; t++)
        snprintf(san[t], sizeof san[t], "%s", BenchMoveText(kPositions[i].fen, r[t].move));
      printf("%3d  %5d  %8.2f  %9.2f  %8.2f  %10" PRIu64 "  %10" PRIu64 "  %4d%%  %6s  %6s\n",
             i + 1, search_depth_limit, r[0].time / 100.0, r[1].time / 100.0,
             r[1].time > 0 ? double(r[0].time) / r[1].time : 0.0, r[0].nodes, r[1].nodes, r[1].cpu,
             san[0], san[1]);
    }
  }
  StopHelperThreads(0);
  printf("total       %8.2f  %9.2f  %8.2f  %10" PRIu64 "  %10" PRIu64 "\n", total[0] / 100.0,
         total[1] / 100.0, total[1] > 0 ? double(total[0]) / double(total[1]) : 0.0, total_nodes[0],
         total_nodes[1]);
  // The speed-up is the node rate gained over the nodes the two-thread tree adds: apart, they
  // tell a larger tree from a machine that ran slower during some of the runs.
  if (total[0] > 0 && total[1] > 0 && total_nodes[0] > 0)
    printf(
        "tree 2/1    %8.3f  node rate 2/1 %8.3f\n", double(total_nodes[1]) / double(total_nodes[0]),
        (double(total_nodes[1]) / double(total[1])) / (double(total_nodes[0]) / double(total[0])));
  return 0;
}
