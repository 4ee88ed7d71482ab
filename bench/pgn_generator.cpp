// Writes random legal games as PGN on standard output, for the book benchmarks:
//   malvox_pgn_gen <games> [seed] [min plies] [max plies]
#include <cstdio>
#include <cstdlib>

#include "bench/random_games.h"
#include "search.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s <games> [seed] [min plies] [max plies]\n", argv[0]);
    return 2;
  }
  const long long games = atoll(argv[1]);
  const unsigned long long seed = argc > 2 ? strtoull(argv[2], nullptr, 10) : 1;
  const int min_plies = argc > 3 ? atoi(argv[3]) : 20;
  const int max_plies = argc > 4 ? atoi(argv[4]) : 120;
  search_blocks[0] = AllocateSearchBlock();
  if (!search_blocks[0] || min_plies < 0 || max_plies < min_plies) return 2;
  InitializeStartupTables();
  static char buffer[1 << 20];
  setvbuf(stdout, buffer, _IOFBF, sizeof(buffer));
  RandomGames(seed).Write(stdout, games, min_plies, max_plies);
  return fflush(stdout) == 0 ? 0 : 1;
}
