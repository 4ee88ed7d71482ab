// Passed pawns (king support, blockade, connected passers, the lone rook-pawn
// ending) and pawn races against a king that can no longer catch them.
#include <cstdlib>

#include "driver.h"
#include "evaluate.h"

const int8_t passer_king_support[8] = {0, 0, 0, 0, 12, 60, 100, 0};
const int8_t passer_blocked[8] = {0, 8, 12, 16, 30, 45, 60, 0};
const int8_t connected_passers[8] = {0, 0, 0, 12, 24, 48, 100, 0};

namespace {

// One side's men seen from its own side of the board: Black's are mirrored by
// rank (sq ^ 56, MirrorRanks), so its pawns run up the board like White's and
// one routine serves both colours. The king squares (catch_white_pawn ...) are
// mirror-symmetric, so the White tables serve Black.
struct SideView {
  Bitboard pawns, own_men, enemy_men;
  int king, enemy_king;
  int enemy_pieces;
  int to_move;  // 1 when this side moves
  uint8_t passer_files;
};

SideView WhiteView(const SearchBlock* block, int white_to_move) {
  const BoardState& p = block->pos;
  return {
      p.w_pawn,     p.white_occupied, p.black_occupied, p.white_king,
      p.black_king, p.black_pieces,   white_to_move,    block->pawn_score_cache.white_passer_files};
}

SideView BlackView(const SearchBlock* block, int white_to_move) {
  const BoardState& p = block->pos;
  return {MirrorRanks(p.b_pawn),
          MirrorRanks(p.black_occupied),
          MirrorRanks(p.white_occupied),
          p.black_king ^ 56,
          p.white_king ^ 56,
          p.white_pieces,
          white_to_move ? 0 : 1,
          block->pawn_score_cache.black_passer_files};
}

inline uint8_t FileBit(int file) {
  return uint8_t(0x80 >> file);
}
// The most advanced pawn of the side on a file; 64 when there is none.
inline int LeadPawn(const SideView& v, int file) {
  return FindHighestSquare(v.pawns & file_squares[file]);
}

inline __attribute__((always_inline)) int PasserTerms(const SideView& v) {
  int s = 0;
  // The most advanced pawn on each passer file, below the last rank.
  const Bitboard on_files = v.pawns & (uint64_t(v.passer_files) * 0x0101010101010101ull);
  Bitboard behind = on_files << 8;
  behind |= behind << 8;
  behind |= behind << 16;
  behind |= behind << 32;
  const Bitboard leads = on_files & ~behind & ~rank_squares[7];
  // A king beside the file on the pawn's rank or above it supports the pawn.
  const Bitboard king_ranks = ~0ull << (8 * (7 - RankOf(v.king)));
  for (Bitboard b = leads & adjacent_files[v.king] & king_ranks; b; b &= b - 1)
    s += passer_king_support[RankOf(FindHighestSquare(b))];
  for (Bitboard b = leads & ((v.own_men | v.enemy_men) << 8); b; b &= b - 1)
    s -= passer_blocked[RankOf(FindHighestSquare(b))];
  // Pairs on adjacent files, from the h-file side: three in a row make two
  // pairs.
  for (uint8_t files = v.passer_files; adjacent_pair_file[files];
       files &= uint8_t(~FileBit(adjacent_pair_file[files]))) {
    const int f = adjacent_pair_file[files];
    const int left = LeadPawn(v, f - 1), right = LeadPawn(v, f);
    if (left > 55 || right > 55) continue;
    const int rl = RankOf(left), rr = RankOf(right);
    s += connected_passers[rl < rr ? rl : rr];
    if (rl >= 5 && rr >= 5 && v.enemy_pieces < 9 &&
        !(v.enemy_men & (square_bit[left + 8] | square_bit[right + 8]))) {
      const Bitboard* inside = v.to_move ? catch_white_pawn : catch_white_pawn_tempo;
      const Bitboard king = square_bit[v.enemy_king];
      s += (inside[left] & king) || (inside[right] & king) ? 100 : 200;
    }
  }
  return s;
}

// Rook and pawn against rook: the defending king in front of the pawn, or the
// attacking king cut off from it, holds the draw.
int LoneRookPawnHeld(const SideView& v) {
  const int pawn = FindHighestSquare(v.pawns);
  const int f = FileOf(pawn), r = RankOf(pawn);
  if (std::abs(FileOf(v.enemy_king) - f) <= 1 && RankOf(v.enemy_king) > r) return 1;
  return RankOf(v.king) < r || std::abs(FileOf(v.king) - f) > 1;
}

// King and pawns against the bare king: the king in front of its most advanced
// pawn wins.
int KingAndPawnsWin(const SideView& v) {
  const int pawn = FindHighestSquare(v.pawns);
  const int f = FileOf(pawn), r = RankOf(pawn);
  const int kf = FileOf(v.king), kr = RankOf(v.king);
  if (kr <= r) return 0;
  if ((f == 0 && kf == 1) || (f == 7 && kf == 6)) {
    const int d = 7 - kr > 1 ? 7 - kr : 1;
    return d < KingSteps(v.enemy_king, MakeSquare(f, 7));
  }
  if (f == 0 || f == 7) return 0;
  if (KingSteps(v.king, pawn) < KingSteps(v.enemy_king, pawn) && (kr >= r + 2 || kr == 5)) return 1;
  return kr == r + 1 && KingOppositionTest(v.to_move, v.king, v.enemy_king);
}

struct Runner {
  int moves;  // to queen; 8 when the side has no runner
  int square;
};

// The side's passer that the enemy king cannot catch and that queens soonest.
Runner FastestRunner(const SideView& v) {
  Runner best{8, 0};
  const Bitboard* inside = v.to_move ? catch_white_pawn : catch_white_pawn_tempo;
  for (uint8_t files = v.passer_files; files; files &= uint8_t(~FileBit(msb_from_top_8[files]))) {
    const int f = msb_from_top_8[files];
    const int pawn = LeadPawn(v, f);
    if (pawn > 55 || (inside[pawn] & square_bit[v.enemy_king])) continue;
    int m = 7 - RankOf(pawn);
    if (ray_north[pawn] & square_bit[v.king]) m = (f == 0 || f == 7) ? 100 : m + 1;
    if (RankOf(pawn) == 1) m--;
    if (m < best.moves) best = {m, pawn};
  }
  // Two passers so far apart that a king stopping one cannot reach the other.
  if (bit_count_8[v.passer_files] >= 2) {
    const int left = LeadPawn(v, msb_from_top_8[v.passer_files]);
    const int right = LeadPawn(v, lsb_from_top_8[v.passer_files]);
    if (left <= 55 && right <= 55 && FileOf(right) - FileOf(left) > 1) {
      auto split_moves = [](int pawn) { return RankOf(pawn) == 1 ? 5 : 7 - RankOf(pawn); };
      if (!(catch_white_pawn[left] & square_bit[right]) && split_moves(left) < best.moves)
        best = {split_moves(left), left};
      if (!(catch_white_pawn[right] & square_bit[left]) && split_moves(right) < best.moves)
        best = {split_moves(right), right};
    }
  }
  return best;
}

// After the first side queens: a clear line from its new queen to the enemy
// king, or to the enemy's queening square while the enemy king does not guard
// it, wins.
int FirstQueenWins(Bitboard occupied, int queen, int enemy_queen, int enemy_king) {
  if (!(squares_between[queen][enemy_king] & occupied)) return 1;
  return !(squares_between[queen][enemy_queen] & occupied) &&
         !(king_targets[enemy_queen] & square_bit[enemy_king]);
}

}  // namespace

int KingOppositionTest(int flag, int king_a, int king_b) {
  int fd = std::abs(FileOf(king_a) - FileOf(king_b));
  int rd = std::abs(RankOf(king_a) - RankOf(king_b));
  if (rd < 2) return 1;
  if (flag) {
    if (rd & 1) rd--;
    if (fd & 1) fd--;
  }
  return !(fd & 1) && !(rd & 1);
}

int ScorePassedPawns(SearchBlock* block) {
  const BoardState& p = block->pos;
  // Most positions have passers of one side only: the other side's view is not built.
  int v = 0;
  if (block->pawn_score_cache.white_passer_files) v += PasserTerms(WhiteView(block, wtm));
  if (block->pawn_score_cache.black_passer_files) v -= PasserTerms(BlackView(block, wtm));
  if (p.white_pieces == 5 && p.black_pieces == 5) {
    if (p.white_pawns == 1 && p.black_pawns == 0 && LoneRookPawnHeld(WhiteView(block, wtm)))
      return 0;
    if (p.black_pawns == 1 && p.white_pawns == 0 && LoneRookPawnHeld(BlackView(block, wtm)))
      return 0;
  }
  return v;
}

int ScorePassedPawnRace(SearchBlock* block, int wtm) {
  const BoardState& p = block->pos;
  const SideView white = WhiteView(block, wtm);
  const SideView black = BlackView(block, wtm);
  if (p.white_pieces == 0 && p.black_pieces == 0) {
    if (p.w_pawn && !p.b_pawn && KingAndPawnsWin(white)) return 525;
    if (p.b_pawn && !p.w_pawn && KingAndPawnsWin(black)) return -525;
  }

  Runner runner_black{8, 0}, runner_white{8, 0};
  if (p.white_pieces == 0) runner_black = FastestRunner(black);
  if (p.black_pieces == 0) runner_white = FastestRunner(white);
  int best_w = runner_white.moves, best_b = runner_black.moves;
  if (best_w >= 8 && best_b >= 8) return 0;
  if (best_b >= 8) return 575 - 10 * best_w;
  if (best_w >= 8) return -(575 - 10 * best_b);

  if (!wtm) best_b--;
  if (best_w < best_b) return 575 - 10 * best_w;
  if (best_b < best_w - 1) return -(575 - 10 * best_b);

  // One tempo apart: both runners queen on copies of the board, and the first
  // queen decides.
  const int white_from = runner_white.square, black_from = runner_black.square ^ 56;
  const int white_queen = MakeSquare(FileOf(white_from), 7);
  const int black_queen = MakeSquare(FileOf(black_from), 0);
  Bitboard occupied = p.white_occupied | p.black_occupied;
  occupied = (occupied & ~square_bit[white_from]) | square_bit[white_queen];
  occupied = (occupied & ~square_bit[black_from]) | square_bit[black_queen];
  if (best_b == best_w)
    return FirstQueenWins(occupied, white_queen, black_queen, p.black_king) ? 575 - 10 * best_w : 0;
  return FirstQueenWins(occupied, black_queen, white_queen, p.white_king) ? -(575 - 10 * best_b)
                                                                          : 0;
}
