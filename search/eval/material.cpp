// Material with the imbalance adjustments (White's view).
#include <cstdlib>

#include "evaluate.h"

// Adjusts the plain balance where piece counts differ, unless both sides have at most 3 in pieces.
// An extra minor or major alone earns 120. A major given for one minor costs 30, but for two or
// more minors it gains 120; equal counts leave 60 for an unopposed queen.
int ScoreMaterial(SearchBlock* block) {
  const BoardState& p = block->pos;
  const int r = p.material_evaluation;
  const int wn = p.white_minors, bn = p.black_minors;
  const int wj = p.white_majors, bj = p.black_majors;
  if (p.white_pieces <= 3 && p.black_pieces <= 3) return r;
  if (wn == bn) {
    if (wj != bj) return wj > bj ? r + 120 : r - 120;
    if (p.b_queen && !p.w_queen) return r - 60;
    if (!p.b_queen && p.w_queen) return r + 60;
    return r;
  }
  if (wj == bj) return wn > bn ? r + 120 : r - 120;
  // A major piece traded for minor pieces.
  if (bj == wj + 1) {
    if (wn > bn + 1) return r + 120;
    if (wn == bn + 1) return r - 30;
    return r;
  }
  if (wj == bj + 1) {
    if (bn > wn + 1) return r - 120;
    if (bn == wn + 1) return r + 30;
    return r;
  }
  if (std::abs(wj - bj) == 2) {
    if (wn > bn + 2) return r + 120;
    if (bn > wn + 2) return r - 120;
  }
  return r;
}
