// Book benchmarks.
//   malvox_book_bench build <sort records> <book> <pgn file> <maxply>
//     builds a book as "book create" does, with the sort buffer holding the given number of
//     records, and reports the time, the games per second and the peak memory of the process;
//   malvox_book_bench probe <book file> <pgn file> [plies per game, default 16] [games]
//     probes the positions of the first plies of the games, as the search does it (Book, with its
//     root move list) and as the bare cluster look-up of every legal move (the reads that
//     learning and import make).
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/bench_support.h"
#include "book.h"
#include "platform.h"

namespace {

int Build(int argc, char** argv) {
  if (argc < 6) return 2;
  book_sort_capacity = atoll(argv[2]);
  char words[6][128];
  snprintf(words[0], sizeof(words[0]), "%s", argv[3]);
  snprintf(words[1], sizeof(words[1]), "create");
  snprintf(words[2], sizeof(words[2]), "%s", argv[4]);
  snprintf(words[3], sizeof(words[3]), "%s", argv[5]);
  display_options = 4095;
  const int64_t start = WallClockMilliseconds();
  const int built = CreateBook(4, words);
  const int64_t ms = WallClockMilliseconds() - start;
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  printf("build: %s in %.2f s, peak memory %ld MB\n", built ? "done" : "FAILED", ms / 1000.0,
         usage.ru_maxrss / 1024);
  return built ? 0 : 1;
}

int Probe(int argc, char** argv) {
  if (argc < 4) return 2;
  argv++;
  argc--;
  const int plies = argc > 3 ? atoi(argv[3]) : 16;
  const long long game_limit = argc > 4 ? atoll(argv[4]) : -1;
  book_file = fopen(argv[1], "rb");
  FILE* pgn = fopen(argv[2], "rb");
  if (!book_file || !pgn) {
    fprintf(stderr, "cannot open %s or %s\n", argv[1], argv[2]);
    return 1;
  }
  SearchBlock* block = search_blocks[0];
  static MoveWord positions_moves[1 << 16];
  long long games = 0, probes = 0, book_moves = 0, lookups = 0, hits = 0;
  int64_t probe_ms = 0, lookup_ms = 0;
  BookCluster cluster;
  ReadPgnToken(nullptr, 0);
  pgn_fen_setup = 0;
  int side = 1, ply = 0, in_game = 0;
  for (int item; (item = ReadPgnToken(pgn, 0)) >= 0;) {
    if (item == 1) {
      in_game = 0;
      continue;
    }
    if (!in_game) {
      if (game_limit >= 0 && games >= game_limit) break;
      in_game = 1;
      games++;
      initial_fen[0] = 0;
      SetStartPosition(&block->ply_states[0]);
      block->repetition_base = 0;
      block->repetition_keys[0] = block->pos.hash_key;
      side = 1;
      ply = 0;
    }
    if (ply >= plies) continue;
    const int move = ParseMoveToken(block, input_line, 0, side);
    if (move <= 0) {
      ply = plies;  // not a move: the rest of the game is skipped
      continue;
    }
    // The probe as the search makes it, with its root list.
    block->ply_states[1] = block->ply_states[0];
    moves_out_of_book = 0;
    int64_t start = WallClockMilliseconds();
    book_moves += Book(block, side, 0);
    probe_ms += WallClockMilliseconds() - start;
    probes++;
    // The bare look-up of every legal move.
    start = WallClockMilliseconds();
    MoveWord* end = GenerateCaptureMoves(block, 1, side, positions_moves);
    end = GenerateQuietMoves(block, 1, side, end);
    if (ReadBookCluster(book_file, block->pos.hash_key, &cluster) > 0) {
      for (MoveWord* m = positions_moves; m < end; m++) {
        hits += FindBookEntry(cluster, BookMoveKey(block, 1, *m, side)) >= 0;
        lookups++;
      }
    }
    lookup_ms += WallClockMilliseconds() - start;
    ApplyGameMove(block, MoveWord(move), side);
    side = !side;
    ply++;
  }
  printf("games %lld, positions probed %lld, book moves found %lld\n", games, probes, book_moves);
  printf("Book(): %.0f probes/s (%.3f s)\n", probes * 1000.0 / double(probe_ms ? probe_ms : 1),
         probe_ms / 1000.0);
  printf("cluster look-ups: %.0f moves/s, %lld of %lld found (%.3f s)\n",
         lookups * 1000.0 / double(lookup_ms ? lookup_ms : 1), hits, lookups, lookup_ms / 1000.0);
  FreeBookCluster(&cluster);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && InitializeBenchEngine(0)) {
    if (!strcmp(argv[1], "build")) return Build(argc, argv);
    if (!strcmp(argv[1], "probe")) return Probe(argc, argv);
  }
  fprintf(stderr,
          "usage: %s build <sort records> <book> <pgn file> <maxply>\n"
          "       %s probe <book file> <pgn file> [plies per game] [games]\n",
          argv[0], argv[0]);
  return 2;
}
