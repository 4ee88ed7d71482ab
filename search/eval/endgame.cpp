// Endgame knowledge: the rook-pawn and minor-piece rules that decide whether a
// side can still win, the stalemated lone king, and the mating drive of
// positions without pawns.
#include <array>

#include "driver.h"
#include "evaluate.h"

// a1 = index 0; the table is the same seen from either side.
const int8_t mate_edge[64] = {
    100, 96, 93, 90, 90, 93, 96, 100,  // rank 1
    96,  80, 70, 60, 60, 70, 80, 96,   //
    93,  70, 60, 50, 50, 60, 70, 93,   //
    90,  60, 50, 40, 40, 50, 60, 90,   //
    90,  60, 50, 40, 40, 50, 60, 90,   //
    93,  70, 60, 50, 50, 60, 70, 93,   //
    96,  80, 70, 60, 60, 70, 80, 96,   //
    100, 96, 93, 90, 90, 93, 96, 100,  // rank 8
};

namespace {

constexpr int Abs(int x) {
  return x < 0 ? -x : x;
}
constexpr int Distance(int a, int b) {
  const int df = Abs(FileOf(a) - FileOf(b)), dr = Abs(RankOf(a) - RankOf(b));
  return df > dr ? df : dr;
}

// Bishop and knight mate only in a corner of the bishop's colour: 100 in those
// corners, 30 along the long diagonal between the other two.
constexpr std::array<int8_t, 64> CornerTable(int dark) {
  std::array<int8_t, 64> t{};
  for (int sq = 0; sq < 64; sq++) {
    const int f = FileOf(sq), r = RankOf(sq);
    t[sq] = int8_t(30 + 10 * (dark ? Abs(f + r - 7) : Abs(f - r)));
  }
  return t;
}

inline bool IsDark(Bitboard set) {
  return (set & dark_squares) != 0;
}

// White's pawns all on the rook files (the caller's condition): can the
// defending king reach the queening corner the attacker cannot drive it from?
int WhiteRookPawnRule(const BoardState& p, int flags) {
  const Bitboard a_pawns = p.w_pawn & file_squares[0], h_pawns = p.w_pawn & file_squares[7];
  if (p.w_knight || (p.white_pieces != 0 && p.white_pieces != 3)) return flags;
  if ((a_pawns != 0) == (h_pawns != 0)) return flags;  // none, or both rook files
  int corner = -1;
  if (!p.w_bishop) {
    corner = h_pawns ? H8 : A8;
  } else if (!p.b_bishop) {
    if (!IsDark(p.w_bishop) && h_pawns) corner = H8;
    if (IsDark(p.w_bishop) && a_pawns) corner = A8;
  } else if (!IsDark(p.w_bishop) || IsDark(p.b_bishop)) {
    if (h_pawns) corner = H8;
  } else if (a_pawns) {
    corner = A8;
  }
  if (corner < 0) return flags;
  const int pawn = FindHighestSquare(corner == H8 ? h_pawns : a_pawns);
  const int db = Distance(p.black_king, corner), dw = Distance(p.white_king, corner);
  const int dp = Distance(pawn, corner);
  if (db < 2 || (db < dw - wtm && db <= dp - wtm)) flags &= ~1;
  return flags;
}

// Black's rule. Its tempo is counted the other way round (+wtm where a mirror
// would subtract Black's move): kept as the engine has always played it.
int BlackRookPawnRule(const BoardState& p, int flags) {
  const Bitboard a_pawns = p.b_pawn & file_squares[0], h_pawns = p.b_pawn & file_squares[7];
  if (p.b_knight || (p.black_pieces != 0 && p.black_pieces != 3)) return flags;
  if ((a_pawns != 0) == (h_pawns != 0)) return flags;
  int corner = -1;
  if (!p.b_bishop) {
    corner = h_pawns ? H1 : A1;
  } else if (!p.w_bishop) {
    if (IsDark(p.b_bishop) && h_pawns) corner = H1;
    if (!IsDark(p.b_bishop) && a_pawns) corner = A1;
  } else if (!IsDark(p.b_bishop) || IsDark(p.w_bishop)) {
    if (a_pawns) corner = A1;
  } else if (h_pawns) {
    corner = H1;
  }
  if (corner < 0) return flags;
  const int pawn = FindLowestSquare(corner == H1 ? h_pawns : a_pawns);
  const int dw = Distance(p.white_king, corner), db = Distance(p.black_king, corner);
  const int dp = Distance(pawn, corner);
  if (dw < 2 || (dw < db + wtm && dw <= dp + wtm)) flags &= ~2;
  return flags;
}

int OnlyRookFilePawns(Bitboard pawns) {
  return pawns && !(pawns & files_b_to_g);
}

}  // namespace

constexpr std::array<int8_t, 64> kbn_dark_corners = CornerTable(1);
constexpr std::array<int8_t, 64> kbn_light_corners = CornerTable(0);

int LimitWinFlagsMinorPieces(const BoardState& p, int flags) {
  const int W = p.white_pieces, B = p.black_pieces;
  // Two minor pieces against one: only two bishops against a knight keep a
  // chance; two knights alone never force mate.
  if (p.white_pawns == 0 && W == 6 && B == 3 && !(p.w_knight == 0 && p.b_knight != 0)) flags &= ~1;
  if (p.black_pawns == 0 && B == 6 && W == 3 && !(p.b_knight == 0 && p.w_knight != 0)) flags &= ~2;
  if (p.white_pawns == 0 && W == 6 && !p.w_bishop && p.black_pawns == 0 && B == 0) flags &= ~1;
  if (p.black_pawns == 0 && B == 6 && !p.b_bishop && p.white_pawns == 0 && W == 0) flags &= ~2;
  return flags;
}

int LimitWinFlagsWhiteMaterial(SearchBlock* block, int flags) {
  const BoardState& p = block->pos;
  flags = WhiteRookPawnRule(p, flags);
  if (OnlyRookFilePawns(p.b_pawn) && p.black_pieces <= 3) flags = BlackRookPawnRule(p, flags);
  return LimitWinFlagsMinorPieces(p, flags);
}

int LimitWinFlagsBlackMaterial(SearchBlock* block, int flags) {
  const BoardState& p = block->pos;
  return LimitWinFlagsMinorPieces(p, BlackRookPawnRule(p, flags));
}

// The enemy king in opposition takes the squares in front of the lone king;
// if the squares beside it along the edge are attacked too, it cannot move.
int KingBoxedInWhite(SearchBlock* block) {
  const BoardState& p = block->pos;
  if (!(king_box_trigger[p.white_king] & square_bit[p.black_king])) return 0;
  for (Bitboard cover = king_box_cover[p.white_king]; cover;) {
    const int sq = FindLowestSquare(cover);
    if (!IsSquareAttacked(block, sq, 0)) return 0;
    cover ^= square_bit[sq];
  }
  return 1;
}

int KingBoxedInBlack(SearchBlock* block) {
  const BoardState& p = block->pos;
  if (!(king_box_trigger[p.black_king] & square_bit[p.white_king])) return 0;
  for (Bitboard cover = king_box_cover[p.black_king]; cover;) {
    const int sq = FindLowestSquare(cover);
    if (!IsSquareAttacked(block, sq, 1)) return 0;
    cover ^= square_bit[sq];
  }
  return 1;
}

int EvaluateMatingDrive(SearchBlock* block) {
  const BoardState& p = block->pos;
  int v = draw_score[1];
  if (!(p.w_pawn | p.b_pawn)) {
    if (p.black_pieces == 0 && p.white_pieces == 6 && p.w_bishop && p.w_knight)
      v = (IsDark(p.w_bishop) ? kbn_dark_corners : kbn_light_corners)[p.black_king];
    else if (p.white_pieces == 0 && p.black_pieces == 6 && p.b_bishop && p.b_knight)
      v = -(IsDark(p.b_bishop) ? kbn_dark_corners : kbn_light_corners)[p.white_king];
  }
  if (v != 0) return v;
  const int m = p.material_evaluation, d = Distance(p.white_king, p.black_king);
  if (m > 0) return mate_edge[p.black_king] - 15 * d + 45;
  if (m < 0) return -mate_edge[p.white_king] + 15 * d - 45;
  return 0;
}
