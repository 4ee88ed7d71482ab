// The evaluation driver: can-win rules, the pawn hash probe, the lazy exit with
// its adaptive margins, and the terms it computes itself (outside and split
// passers, king files in pawn endings, trapped and opposite-coloured bishops).
#include <atomic>
#include <cstdlib>

#include "driver.h"
#include "evaluate.h"
#include "search.h"

// Percentage applied through Scaled to the passed-pawn and race scores, the outside-passer bonus
// and the king file cut-off; 100 leaves them unchanged.
int passed_pawn_scale = 100;

// Indexed by the opponent's piece material: 96 against a bare king, falling to 12 from index 20
// on.
const int8_t outside_passer_values[128] = {
    96, 48, 48, 48, 45, 42, 40, 40, 36, 36, 32, 32, 28, 28, 24, 24, 20, 20, 16, 16,  //
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,  //
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,  //
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,  //
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,  //
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,  //
    12, 12, 12, 12, 12, 12, 12, 12,
};

namespace {

inline int Scaled(int x, int percent) {
  // Division truncates towards zero, so both colours scale alike: 50 at 75 percent gives 37, and
  // -50 gives -37.
  return x * percent / 100;
}

inline int OutsideValue(int pieces) {
  if (pieces < 0) pieces = 0;
  if (pieces > 127) pieces = 127;
  return outside_passer_values[pieces];
}

inline int Has(Bitboard set, int square) {
  return (set & square_bit[square]) != 0;
}

// Bit 0: White can still win; bit 1: Black can.
int CanWinFlags(SearchBlock* block, int wtm) {
  const BoardState& p = block->pos;
  const int W = p.white_pieces, B = p.black_pieces;
  const int wp = p.white_pawns, bp = p.black_pawns;
  int can_win = 3;
  // With 13 or more in pieces on either side, none of the drawing rules below are tried.
  if (W >= 13 || B >= 13) return can_win;

  if (p.white_majors == p.black_majors) {
    // A pawnless side with equal majors and just one extra minor, such as rook and bishop against
    // rook, loses its winning flag.
    if (wp == 0 && p.white_minors - p.black_minors == 1) can_win = 2;
    if (bp == 0 && p.black_minors - p.white_minors == 1) can_win &= ~2;
  } else if (p.white_majors - p.black_majors == p.black_minors - p.white_minors) {
    // Majors traded for as many minors, such as rook against knight: a side needs a pawn to keep
    // its flag, so without pawns both flags go.
    can_win = bp == 0 ? 1 : 3;
    if (wp == 0) can_win &= ~1;
  }

  if (can_win != 0) {
    const int white_inner = (p.w_pawn & files_b_to_g) != 0;
    const int black_inner = (p.b_pawn & files_b_to_g) != 0;
    // Pure pawn endings where both sides have a pawn off the rook files keep their flags.
    if (!(W == 0 && B == 0 && white_inner && black_inner)) {
      if (B == 0 && (bp == 0 || (bp == 1 && W > 0))) can_win &= ~2;
      if (W == 0 && (wp == 0 || (wp == 1 && B > 0))) can_win &= ~1;
      // The rook-pawn rules require that all the side's pawns stand on rook files. White's entry
      // point also applies Black's rule when it fits, so one branch is enough when both sides
      // qualify.
      if (wp > 0 && !white_inner && W <= 3) {
        can_win = LimitWinFlagsWhiteMaterial(block, can_win);
      } else if (bp > 0 && !black_inner && B <= 3) {
        can_win = LimitWinFlagsBlackMaterial(block, can_win);
      } else {
        can_win = LimitWinFlagsMinorPieces(p, can_win);
      }
    }
  }

  // A lone king to move with no free square is stalemate, so neither side can win, whatever the
  // material rules decided.
  if (wtm && W + wp == 0 && KingBoxedInWhite(block)) can_win = 0;
  if (!wtm && B + bp == 0 && KingBoxedInBlack(block)) can_win = 0;
  return can_win;
}

// Pawn score through the block's cache, then the shared table, then a fresh
// computation.
int ProbePawnScore(SearchBlock* block) {
  const uint64_t key = block->pos.pawn_hash_key;
  block->pawn_table_probes++;
  // On every return path the block's cache must describe this position's pawns, because the
  // passer, king-safety and development terms read it afterwards.
  if (block->pawn_score_cache.pawn_key == key) {
    block->pawn_table_hits++;
    return block->pawn_score_cache.pawn_score;
  }
  PawnScoreEntry* slot = nullptr;
  if (pawn_hash_table) {
    slot = &pawn_hash_table[PawnHashSlotIndex(key)];
    // Read straight into the block's cache: a slot of another key leaves a whole entry of that
    // key there, which the fresh computation below replaces.
    PawnScoreEntry& cache = block->pawn_score_cache;
    if (ReadPawnHashSlot(slot, &cache) && cache.pawn_key == key) {
      block->pawn_table_hits++;
      return cache.pawn_score;
    }
  }
  return ScorePawnStructure(block, slot);
}

}  // namespace

int ScoreTrappedBishops(const BoardState& p) {
  int s = 0;
  // The mask test skips the square checks for most positions. A pawn on b6, for example, shuts the
  // a7-g1 diagonal behind a bishop on a7. The penalty is charged once per side, even with two
  // trapped bishops.
  if (p.w_bishop & trapped_bishop_white) {
    if ((Has(p.w_bishop, A7) && Has(p.b_pawn, B6)) || (Has(p.w_bishop, B8) && Has(p.b_pawn, C7)) ||
        (Has(p.w_bishop, H7) && Has(p.b_pawn, G6)) || (Has(p.w_bishop, G8) && Has(p.b_pawn, F7)))
      s -= 175;
  }
  if (p.b_bishop & trapped_bishop_black) {
    if ((Has(p.b_bishop, A2) && Has(p.w_pawn, B3)) || (Has(p.b_bishop, B1) && Has(p.w_pawn, C2)) ||
        (Has(p.b_bishop, H2) && Has(p.w_pawn, G3)) || (Has(p.b_bishop, G1) && Has(p.w_pawn, F2)))
      s += 175;
  }
  return s;
}

// Opposite-coloured bishops draw many endings.
int ScaleOppositeBishops(const BoardState& p, int s) {
  const int W = p.white_pieces, B = p.black_pieces;
  if (W >= 12 || B >= 12 || CountSetBits(p.w_bishop) != 1 || CountSetBits(p.b_bishop) != 1)
    return s;
  if (((p.w_bishop & dark_squares) != 0) == ((p.b_bishop & dark_squares) != 0)) return s;
  const int m = p.material_evaluation;
  // With near-level material only the pure bishop ending is scaled, to a quarter.
  if (std::abs(m) <= 200) return (W == 3 && B == 3) ? s >> 2 : s;
  if (W == 3 && B == 3) return s >> 1;
  // Equal piece material beyond the bishops halves only the part of the score above material: m =
  // 300 and s = 360 give 330.
  if (W == B) return m + ((s - m) >> 1);
  return s;
}

// Every thread may raise a margin; an atomic maximum keeps the largest raise.
void RaiseLazyMargin(std::atomic<int>& margin, int value) {
  int seen = margin.load(std::memory_order_relaxed);
  // A failed exchange reloads seen, so the loop ends as soon as another thread has stored a value
  // at least as large.
  while (value > seen && !margin.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
  }
}

namespace {

// Kings and pawns only: a king standing between the enemy king and all the
// enemy's pawns.
int KingFileCutOff(const BoardState& p, const PawnScoreEntry& e, int wtm) {
  // t gives the side to move one file of credit: White to move needs its king one file past
  // Black's, otherwise two.
  const int wf = FileOf(p.white_king), bf = FileOf(p.black_king), t = wtm ? 1 : 0;
  int v = 0;
  if (wf + t > bf + 1) {
    if (wf < msb_from_top_8[e.black_pawn_files]) v = 150;
  } else if (wf - t < bf - 1) {
    if (wf > lsb_from_top_8[e.black_pawn_files]) v = 150;
  }
  if (bf > wf + t) {
    if (bf < msb_from_top_8[e.white_pawn_files]) v -= 150;
  } else if (bf < wf - t) {
    if (bf > lsb_from_top_8[e.white_pawn_files]) v -= 150;
  }
  return v;
}

}  // namespace

// The score is summed from White's view and negated at the returns when Black is to move. The lazy
// exits return alpha or beta itself, a bound and not a score.
int EvaluatePosition(SearchBlock* block, int ply, int wtm, int alpha, int beta) {
  BoardState& p = block->pos;
  const int W = p.white_pieces, B = p.black_pieces;
  const int draw_white = draw_score[1];

  const int can_win = CanWinFlags(block, wtm);
  // Pawnless positions go on even with both flags cleared, so that the mating drive still ranks
  // them.
  if (can_win == 0 && (p.w_pawn | p.b_pawn)) return draw_score[wtm];

  int s = ScoreMaterial(block);
  block->pawn_squares = p.w_pawn | p.b_pawn;

  if (block->pawn_squares == 0) {
    s += EvaluateMatingDrive(block);
    // An advantage for a side that cannot win is cut to a quarter, not to a draw, which keeps some
    // incentive to make progress.
    if (s > draw_white && !(can_win & 1)) s >>= 2;
    if (s < draw_white && !(can_win & 2)) s >>= 2;
    return wtm ? s : -s;
  }

  // This must run before any use of e, which refers to the cache it fills.
  s += ProbePawnScore(block);
  const PawnScoreEntry& e = block->pawn_score_cache;

  if (e.white_passer_files || e.black_passer_files) {
    int passed = ScorePassedPawns(block);
    // The race matters only when a side with passers faces a king that has no pieces to help it.
    if ((W == 0 && e.black_passer_files) || (B == 0 && e.white_passer_files))
      passed += ScorePassedPawnRace(block, wtm);
    s += Scaled(passed, passed_pawn_scale);
  }

  if (e.outside_flags) {
    int outside = 0;
    // Bits 0x10, 0x02 and 0x01 credit White, and 0x20, 0x08 and 0x04 Black, each weighed by the
    // other side's pieces. Flag 0x02 against a lone rook (B = 5) adds 2 * 42 = 84.
    if (e.outside_flags & 0x10)
      outside = 3 * OutsideValue(B);
    else if (e.outside_flags & 0x20)
      outside = -3 * OutsideValue(W);
    if (e.outside_flags & 0x02)
      outside += 2 * OutsideValue(B);
    else if (e.outside_flags & 0x01)
      outside += OutsideValue(B);
    if (e.outside_flags & 0x08)
      outside -= 2 * OutsideValue(W);
    else if (e.outside_flags & 0x04)
      outside -= OutsideValue(W);
    s += Scaled(outside, passed_pawn_scale);
  }

  if (W + B == 0) {
    s += Scaled(KingFileCutOff(p, e, wtm), passed_pawn_scale);
  } else {
    if (B == 0) {
      int gap = widest_gap_8[uint8_t(e.white_passer_files | e.white_candidate_files)];
      // A gap of 2 earns 48 and a gap of 3 earns 96; the test keeps a gap of 0 from scoring -48.
      if (gap > 1) s += 48 * gap - 48;
    }
    if (W == 0) {
      int gap = widest_gap_8[uint8_t(e.black_passer_files | e.black_candidate_files)];
      if (gap > 1) s -= 48 * gap - 48;
    }
  }

  s += ScoreTrappedBishops(p);

  // Entry 1 holds the root's rights, so development still counts after the side has castled or
  // lost its rights within the search.
  if (block->ply_states[1].castle_rights[0] != 0) s += ScoreDevelopmentWhite(block, ply);
  if (block->ply_states[1].castle_rights[1] != 0) s += ScoreDevelopmentBlack(block, ply);

  block->skip_king_safety = (W >= 15 && B >= 15) ? 0 : 1;
  // These defaults come before ScoreKingSafety, which may move a square off the edge file and sets
  // the indices. When it is skipped, they replace the values left by the previous position.
  block->tropism_king_square[0] = p.white_king;
  block->tropism_king_square[1] = p.black_king;
  block->king_safety_index[0] = 0;
  block->king_safety_index[1] = 0;
  // Read once, so every exit test in this call uses the same margin even if another thread raises
  // it.
  const int margin = lazy_eval_margin.load(std::memory_order_relaxed);
  if (block->skip_king_safety == 0) {
    // A lazy exit that no king-safety score could stop is taken before that score is worked
    // out: the score lies between the curves' extremes (and the trojan term's).
    if (can_win == 3) {
      const int trojan = trojan_check ? 600 : 0;
      const KingDangerSpan& k = king_danger_span;
      const int low = s - trojan - k.white_high + k.black_low;
      const int high = s + trojan - k.white_low + k.black_high;
      // For Black the bounds swap as well as change sign: 20 to 90 becomes -90 to -20.
      const int v_low = wtm ? low : -high, v_high = wtm ? high : -low;
      if (v_low - margin >= beta) return beta;
      if (v_high + margin <= alpha && v_high - margin < beta) return alpha;
    }
    s += ScoreKingSafety(block, ply);
  }

  // Only with both flags set, since the clamp near the end could otherwise move the score far from
  // v. With margin 80 and beta 100, a v of 185 exits because 105 still reaches beta.
  if (can_win == 3) {
    int v = wtm ? s : -s;
    if (v - margin >= beta) return beta;
    if (v + margin <= alpha) return alpha;
  }
  const int s_lazy = s;

  block->evaluation_count++;
  s += ScorePiecePlacement(block);

  s = ScaleOppositeBishops(p, s);

  if (can_win != 3) {
    // Only one flag can be set here, as zero has already returned. The score is held at the draw
    // value on the side that cannot win.
    if ((can_win & 2) && s > draw_white)
      s = draw_white;
    else if ((can_win & 1) && s < draw_white)
      s = draw_white;
  }

  // Measured after scaling and clamping, so the margin covers everything that a lazy exit leaves
  // out.
  RaiseLazyMargin(lazy_eval_margin, std::abs(s - s_lazy));
  RaiseLazyMargin(lazy_eval_margin2, std::abs(s - p.material_evaluation));
  return wtm ? s : -s;
}
