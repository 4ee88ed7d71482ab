// Table probes per second: random legal positions of a few tables, probed through a warm cache
// (every block already in memory) and a cold one (a cache of one block: nearly every probe reads
// its block from the file, and decodes it when the file is compressed).
// usage: malvox_egtb_bench DIR [positions]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "egtb.h"
#include "egtb/tbgen/tbgen.h"

namespace {

// A random placement of a table's men (through the generator's model of the table); it may be
// illegal, and the FEN reader then refuses it.
std::string RandomFen(const tbgen::Material& m, std::mt19937_64& random) {
  int sq[tbgen::kMaxMen];
  uint64_t taken = 0;
  for (int i = 0; i < m.men; i++) {
    const bool pawn = m.kind[i] == tbgen::kPawnKind;
    do sq[i] = pawn ? 8 + int(random() % 48) : int(random() % 64);
    while (taken >> sq[i] & 1);
    taken |= uint64_t(1) << sq[i];
  }
  return tbgen::FenOf(m, sq, int(random() % 2), -1);
}

double ProbesPerSecond(const std::vector<BoardState>& positions, const std::vector<int>& sides,
                       int* found) {
  SearchBlock* block = search_blocks[0];
  auto start = std::chrono::steady_clock::now();
  *found = 0;
  for (size_t i = 0; i < positions.size(); i++) {
    block->pos = positions[i];
    int score;
    *found += EgtbLookupScore(block, 1, sides[i], &score);
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return double(positions.size()) / seconds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: malvox_egtb_bench DIR [positions]\n");
    return 2;
  }
  const int count = argc > 2 ? atoi(argv[2]) : 200000;
  if (!InitializeBenchEngine(0)) return 1;
  egtb_max_pieces = EgtbInitialize(argv[1]);
  if (!egtb_max_pieces) {
    fprintf(stderr, "no tables in %s\n", argv[1]);
    return 1;
  }
  const char* tables[] = {"kqkr", "kbnk", "kpkp"};
  std::mt19937_64 random(12);
  static std::vector<uint8_t> warm(64 << 20), cold(kEgtbCacheEntryBytes);
  for (const char* table : tables) {
    tbgen::Material m;
    if (!tbgen::MakeMaterial(table, &m)) return 1;
    std::vector<BoardState> positions;
    std::vector<int> sides;
    while (int(positions.size()) < count) {
      if (!SetBenchPosition(RandomFen(m, random).c_str())) continue;
      search_blocks[0]->ply_states[1] = search_blocks[0]->ply_states[0];
      positions.push_back(search_blocks[0]->pos);
      sides.push_back(wtm);
    }
    int found = 0;
    EgtbSetupCache(warm.data(), warm.size());
    ProbesPerSecond(positions, sides, &found);  // fills the cache
    const double hot = ProbesPerSecond(positions, sides, &found);
    if (!found) {
      printf("%-5s not on the path\n", table);
      continue;
    }
    EgtbSetupCache(cold.data(), cold.size());
    const double miss = ProbesPerSecond(positions, sides, &found);
    printf("%-5s %d positions: warm cache %.2fM probes/s, cold cache (one block) %.2fM probes/s\n",
           table, count, hot / 1e6, miss / 1e6);
  }
  EgtbSetupCache(nullptr, 0);
  return 0;
}
