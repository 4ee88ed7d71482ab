// Random legal games as PGN, for the book benchmarks and tests: seeded, any number of games, each
// with a tag section, moves wrapped into lines, and now and then a comment, a glyph or a
// variation, as real collections have. The start-up tables must be built and search block 0
// allocated; the block's position is used and left at the start position.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "board.h"
#include "driver.h"

struct RandomGames {
  uint64_t state;
  explicit RandomGames(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}

  uint64_t Next() {  // splitmix64
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  int Below(int n) { return int(Next() % uint64_t(n)); }

  // The legal moves of the side to move at ply 0.
  static int LegalMoves(SearchBlock* block, int side, MoveWord* legal) {
    MoveWord list[kMaxPseudoMoves];
    block->ply_states[1] = block->ply_states[0];
    MoveWord* end = GenerateCaptureMoves(block, 1, side, list);
    end = GenerateQuietMoves(block, 1, side, end);
    int n = 0;
    for (MoveWord* m = list; m < end; m++) {
      ApplyMove(block, 1, *m, side);
      const int king = side ? block->pos.white_king : block->pos.black_king;
      if (!IsSquareAttacked(block, king, !side)) legal[n++] = *m;
      UndoMove(block, 1, *m, side);
    }
    return n;
  }

  // One game: number names it in its tags; it has between min_plies and max_plies plies unless it
  // ends in mate or stalemate first.
  std::string Game(int64_t number, int min_plies, int max_plies) {
    SearchBlock* block = search_blocks[0];
    initial_fen[0] = 0;
    SetStartPosition(&block->ply_states[0]);
    block->repetition_base = 0;
    static const char* const kResults[] = {"1-0", "0-1", "1/2-1/2", "*"};
    const char* result = kResults[Below(10) < 4 ? 0 : Below(3) + 1];
    const int plies = min_plies + Below(max_plies - min_plies + 1);
    const int date = 1 + Below(28), white = Below(1000), black = Below(1000);
    const int elo = 1800 + Below(900);
    std::string text, line;
    int side = 1;
    for (int ply = 0; ply < plies; ply++) {
      MoveWord legal[256];
      const int n = LegalMoves(block, side, legal);
      if (n == 0) {
        // Mate or stalemate decides the result.
        const int king = side ? block->pos.white_king : block->pos.black_king;
        result = !IsSquareAttacked(block, king, !side) ? "1/2-1/2" : side ? "0-1" : "1-0";
        break;
      }
      const MoveWord move = legal[Below(n)];
      std::string word;
      if (side) word = std::to_string(ply / 2 + 1) + ". ";
      word += FormatSanMove(block, move, 0, side);
      const int extra = Below(200);
      if (extra == 0) word += " {a comment}";
      if (extra == 1) word += " $1";
      if (extra == 2) word += "!";
      if (extra == 3) word += " (" + std::string(FormatSanMove(block, legal[0], 0, side)) + ")";
      if (line.size() + word.size() + 1 > 79) {
        text += line + "\n";
        line.clear();
      }
      line += (line.empty() ? "" : " ") + word;
      ApplyMove(block, 0, move, side);
      block->ply_states[0] = block->ply_states[1];
      side = !side;
    }
    if (line.size() + strlen(result) + 1 > 79) {
      text += line + "\n";
      line.clear();
    }
    text += line + (line.empty() ? "" : " ") + result + "\n\n";
    SetStartPosition(&block->ply_states[0]);
    char tags[512];
    snprintf(tags, sizeof(tags),
             "[Event \"Random %lld\"]\n[Site \"Here\"]\n[Date \"2024.01.%02d\"]\n[Round \"%lld\"]\n"
             "[White \"Player %d\"]\n[Black \"Player %d\"]\n[Result \"%s\"]\n[WhiteElo \"%d\"]\n\n",
             static_cast<long long>(number), date, static_cast<long long>(number), white, black,
             result, elo);
    return tags + text;
  }

  // games games from the start into out.
  void Write(FILE* out, int64_t games, int min_plies, int max_plies) {
    for (int64_t g = 1; g <= games; g++) fputs(Game(g, min_plies, max_plies).c_str(), out);
  }
};
