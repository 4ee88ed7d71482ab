// Material with the imbalance adjustments (White's view).
#include "evaluate.h"

namespace {

// The adjustment by the minor-piece and major-piece count differences (White's less Black's),
// each clamped to -3..3: equal minors and unequal majors favour the side with more majors; equal
// majors and unequal minors the side with more minors; a major traded for minors favours the
// minors when two or more came for it, and the major when only one did; two majors against
// minors need three or more of them.
struct ImbalanceTable {
  int16_t value[7][7];  // [minors + 3][majors + 3]
};
constexpr ImbalanceTable MakeImbalanceTable() {
  ImbalanceTable t{};
  for (int dn = -3; dn <= 3; dn++) {
    for (int dj = -3; dj <= 3; dj++) {
      int v = 0;
      if (dn == 0) {
        v = dj > 0 ? 120 : dj < 0 ? -120 : 0;
      } else if (dj == 0) {
        v = dn > 0 ? 120 : -120;
      } else if (dj == -1) {
        v = dn > 1 ? 120 : dn == 1 ? -30 : 0;
      } else if (dj == 1) {
        v = dn < -1 ? -120 : dn == -1 ? 30 : 0;
      } else if (dj == 2 || dj == -2) {
        v = dn > 2 ? 120 : dn < -2 ? -120 : 0;
      }
      t.value[dn + 3][dj + 3] = int16_t(v);
    }
  }
  return t;
}
constexpr ImbalanceTable kImbalance = MakeImbalanceTable();

inline int Clamp3(int d) {
  return d < -3 ? -3 : d > 3 ? 3 : d;
}

}  // namespace

int ScoreMaterial(SearchBlock* block) {
  const BoardState& p = block->pos;
  const int r = p.material_evaluation;
  if (p.white_pieces <= 3 && p.black_pieces <= 3) return r;
  const int dn = p.white_minors - p.black_minors, dj = p.white_majors - p.black_majors;
  // Equal counts: a queen against rooks.
  if (dn == 0 && dj == 0) return r + 60 * ((p.w_queen != 0) - (p.b_queen != 0));
  return r + kImbalance.value[Clamp3(dn) + 3][Clamp3(dj) + 3];
}
