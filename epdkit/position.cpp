// The kit's position: set-up, legal-move generation, making moves, legality, SAN text and the
// reader of move texts, and the current position with its stack of executed moves.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "internal.h"

namespace epdkit {

// Derives legal moves, move texts and legality from a board of 64 cell codes, where square 0 is
// a1, 7 is h1 and 63 is h8. GeneratePseudo lists moves without regard to the mover's king, and
// GenerateLegal plays each on a copy and drops those that leave it in check; SAN writing, text
// reading and perft build on that list. The EPD functions at the end work on one shared current
// position, a history of earlier positions and a cached move list. Those that change the position
// mark the list stale, and readers refill it through EnsureGenerated.
Position current;

namespace {

// These are cell codes modulo 6 and also indexes into the string "PNBRQK", so their order can't
// change alone. A Black knight, for example, is 6 + 1 = 7.
constexpr int kPawn = 0, kKnight = 1, kBishop = 2, kRook = 3, kQueen = 4, kKing = 5;
constexpr int kKnightSteps[8][2] = {{1, 2},   {2, 1},   {2, -1}, {1, -2},
                                    {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
constexpr int kKingSteps[8][2] = {{1, 0},  {1, 1},   {0, 1},  {-1, 1},
                                  {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
constexpr int kDiagonals[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
constexpr int kLines[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};

// File and rank are checked separately so that a step can't wrap round the edge: from h1 (7) one
// file to the right gives file 8 and so -1, not a2 (8).
int Step(int square, int df, int dr) {
  const int f = (square & 7) + df, r = (square >> 3) + dr;
  return f < 0 || f > 7 || r < 0 || r > 7 ? -1 : r * 8 + f;
}

// Walks outward from square in four directions and returns 1 if the first piece met on one of them
// belongs to by and is of either kind.
int SlidesTo(const Position& p, int square, const int (*dirs)[2], int by, int kind_a, int kind_b) {
  for (int d = 0; d < 4; d++) {
    for (int s = Step(square, dirs[d][0], dirs[d][1]); s >= 0;
         s = Step(s, dirs[d][0], dirs[d][1])) {
      const int c = p.cell[s];
      if (c == kEPDEmpty) continue;
      if (CellColour(c) == by && (CellKind(c) == kind_a || CellKind(c) == kind_b)) return 1;
      // The first piece met blocks the ray, whichever side it belongs to.
      break;
    }
  }
  return 0;
}

// Cells of the pieces a pawn may promote to, by special kind 4..7.
int PromotionKind(int special) {
  return special == kEPDPromoteKnight   ? kKnight
         : special == kEPDPromoteBishop ? kBishop
         : special == kEPDPromoteRook   ? kRook
                                        : kQueen;
}

// The leading 0 is the flags field, which stays empty until ComputeFlags fills it. Nothing checks
// the room left, so the caller's array must hold kMaxMoves.
void Add(EPDMove*& out, int from, int to, int piece, int captured, int special) {
  *out++ = EPDMove{
      0, uint16_t(from), uint16_t(to), uint16_t(piece), uint16_t(captured), uint16_t(special)};
}

void AddPawnMoves(EPDMove*& out, int from, int to, int piece, int captured, int last_rank) {
  if ((to >> 3) == last_rank) {
    // One pawn step to the last rank becomes four moves; the loop relies on the promotion
    // constants being consecutive.
    for (int special = kEPDPromoteKnight; special <= kEPDPromoteQueen; special++)
      Add(out, from, to, piece, captured, special);
  } else {
    Add(out, from, to, piece, captured, kEPDOrdinary);
  }
}

int GeneratePseudo(const Position& p, EPDMove* moves) {
  EPDMove* out = moves;
  const int us = p.colour, them = !us;
  const int forward = us == 0 ? 1 : -1, start_rank = us == 0 ? 1 : 6, last_rank = us == 0 ? 7 : 0;
  for (int from = 0; from < 64; from++) {
    const int c = p.cell[from];
    if (c == kEPDEmpty || CellColour(c) != us) continue;
    switch (CellKind(c)) {
      case kPawn: {
        const int one = Step(from, 0, forward);
        if (one >= 0 && p.cell[one] == kEPDEmpty) {
          AddPawnMoves(out, from, one, c, kEPDEmpty, last_rank);
          const int two = Step(one, 0, forward);
          // The rank test must come first: for a White pawn on the seventh rank the second step
          // leaves the board, and two is then -1, which is no index.
          if ((from >> 3) == start_rank && p.cell[two] == kEPDEmpty)
            Add(out, from, two, c, kEPDEmpty, kEPDOrdinary);
        }
        for (int df = -1; df <= 1; df += 2) {
          const int to = Step(from, df, forward);
          if (to < 0) continue;
          // In an en-passant capture the target square is empty, so captured stays kEPDEmpty and
          // later code has to look at special to see that a pawn is taken.
          if (p.cell[to] != kEPDEmpty && CellColour(p.cell[to]) == them)
            AddPawnMoves(out, from, to, c, p.cell[to], last_rank);
          else if (to == p.ep && p.cell[to] == kEPDEmpty)
            Add(out, from, to, c, kEPDEmpty, kEPDEnPassant);
        }
        break;
      }
      case kKnight:
      case kKing: {
        const int(*steps)[2] = CellKind(c) == kKnight ? kKnightSteps : kKingSteps;
        for (int i = 0; i < 8; i++) {
          const int to = Step(from, steps[i][0], steps[i][1]);
          if (to < 0) continue;
          if (p.cell[to] == kEPDEmpty || CellColour(p.cell[to]) == them)
            Add(out, from, to, c, p.cell[to], kEPDOrdinary);
        }
        break;
      }
      default: {
        const int kind = CellKind(c);
        for (int set = 0; set < 2; set++) {
          // Set 0 is the diagonals and set 1 the lines; a rook skips the first, a bishop the
          // second, and a queen uses both.
          if (set == 0 && kind == kRook) continue;
          if (set == 1 && kind == kBishop) continue;
          const int(*dirs)[2] = set == 0 ? kDiagonals : kLines;
          for (int d = 0; d < 4; d++) {
            for (int to = Step(from, dirs[d][0], dirs[d][1]); to >= 0;
                 to = Step(to, dirs[d][0], dirs[d][1])) {
              if (p.cell[to] == kEPDEmpty) {
                Add(out, from, to, c, kEPDEmpty, kEPDOrdinary);
                continue;
              }
              // Reached only when the square is occupied: an enemy piece can be taken, and the ray
              // ends there in either case.
              if (CellColour(p.cell[to]) == them) Add(out, from, to, c, p.cell[to], kEPDOrdinary);
              break;
            }
          }
        }
      }
    }
  }
  // Castling: king and rook at home, the squares between empty, the king's path not attacked.
  const int home = us == 0 ? 4 : 60, king = MakeCell(us, kKing), rook = MakeCell(us, kRook);
  const int short_flag = us == 0 ? 1 : 4, long_flag = us == 0 ? 2 : 8;
  // The king may not castle out of check. Its home is e1 (4) or e8 (60), which puts the rooks at
  // home + 3 and home - 4.
  if (p.cell[home] == king && !SquareAttacked(p, home, them)) {
    if ((p.castling & short_flag) && p.cell[home + 3] == rook && p.cell[home + 1] == kEPDEmpty &&
        p.cell[home + 2] == kEPDEmpty && !SquareAttacked(p, home + 1, them) &&
        !SquareAttacked(p, home + 2, them))
      Add(out, home, home + 2, king, kEPDEmpty, kEPDCastleShort);
    // The square next to the rook, home - 3, must be empty but may be attacked, because the king
    // doesn't cross it.
    if ((p.castling & long_flag) && p.cell[home - 4] == rook && p.cell[home - 1] == kEPDEmpty &&
        p.cell[home - 2] == kEPDEmpty && p.cell[home - 3] == kEPDEmpty &&
        !SquareAttacked(p, home - 1, them) && !SquareAttacked(p, home - 2, them))
      Add(out, home, home - 2, king, kEPDEmpty, kEPDCastleLong);
  }
  return int(out - moves);
}

// Stops at the first legal move, which is all that telling mate or stalemate needs; no full list
// is built.
int HasLegalMove(const Position& p) {
  EPDMove moves[kMaxMoves];
  const int n = GeneratePseudo(p, moves);
  for (int i = 0; i < n; i++) {
    Position next = p;
    MakeMove(next, moves[i]);
    // p.colour is the side that has just moved, since MakeMove has already switched next.colour.
    if (!InCheck(next, p.colour)) return 1;
  }
  return 0;
}

// moves must be the whole list of legal moves in p, because disambiguation compares each move with
// all the others. A pinned piece that can't legally go to the square then causes no extra letter.
void ComputeFlags(const Position& p, EPDMove* moves, int count) {
  for (int i = 0; i < count; i++) {
    EPDMove& m = moves[i];
    Position next = p;
    MakeMove(next, m);
    // Marks the flags as computed, so that SanText can tell a quiet move from one whose flags were
    // never worked out.
    uint16_t flags = kEPDFlagFlagsSet;
    const int check = InCheck(next, next.colour);
    if (check) flags |= kEPDFlagCheck;
    if (!HasLegalMove(next)) flags |= check ? kEPDFlagMate : kEPDFlagStalemate;
    if (CellKind(m.piece) != kPawn && m.special != kEPDCastleShort && m.special != kEPDCastleLong) {
      bool other = false, same_file = false, same_rank = false;
      for (int j = 0; j < count; j++) {
        const EPDMove& o = moves[j];
        if (j == i || o.piece != m.piece || o.to != m.to || o.from == m.from) continue;
        other = true;
        if ((o.from & 7) == (m.from & 7)) same_file = true;
        if ((o.from >> 3) == (m.from >> 3)) same_rank = true;
      }
      if (other) {
        // The file is preferred, then the rank, then both. Knights on b1 and f3 that both reach d2
        // give "Nbd2"; rooks on a1 and a5 that both reach a3 give "R1a3". Both are needed when one
        // rival shares the file and another the rank.
        if (!same_file)
          flags |= kEPDFlagNeedFile;
        else if (!same_rank)
          flags |= kEPDFlagNeedRank;
        else
          flags |= kEPDFlagNeedFile | kEPDFlagNeedRank;
      }
    }
    m.flags = flags;
  }
}

uint64_t Perft(const Position& p, int depth) {
  EPDMove moves[kMaxMoves];
  const int n = GenerateLegal(p, moves, false);
  // At the last level the moves are counted without being played. From the initial position, depth
  // 2 adds up 20 replies for each of 20 moves, 400 in all. Depth 0 is dealt with in EPDPerft.
  if (depth <= 1) return uint64_t(n);
  uint64_t total = 0;
  for (int i = 0; i < n; i++) {
    Position next = p;
    MakeMove(next, moves[i]);
    total += Perft(next, depth - 1);
  }
  return total;
}

// Normalised move text: annotation marks, check marks and separators removed.
std::string Simplified(const char* text) {
  std::string s;
  for (const char* t = text; *t; t++) {
    // Dropping these makes different spellings equal: "Nb1xd2+" and "Nb1-d2" both become "Nb1d2",
    // and "e8=Q#" becomes "e8Q".
    if (strchr("+#!?-x:=", *t) || isspace((unsigned char)*t)) continue;
    s += *t;
  }
  // The dots survive the loop, so the suffix is still whole here: "exd6 e.p." has become "ed6e.p."
  // and ends as "ed6".
  const size_t ep = s.size() >= 4 ? s.rfind("e.p.") : std::string::npos;
  if (ep != std::string::npos && ep + 4 == s.size()) s.erase(ep);
  return s;
}

// Accepts the letter O in either case or the digit 0, with or without dashes, and stops at the
// first mark, so "0-0-0+" is read as "OOO". long_side is set only when the result is 1.
int IsCastlingText(const char* text, int* long_side) {
  std::string s;
  for (const char* t = text; *t && !strchr("+#!?", *t); t++)
    if (*t != '-') s += char(toupper((unsigned char)*t) == '0' ? 'O' : toupper((unsigned char)*t));
  if (s == "OO") return *long_side = 0, 1;
  if (s == "OOO") return *long_side = 1, 1;
  return 0;
}

// Reads a move text as piece, from-file, from-rank, destination and promotion.
struct TextMove {
  int kind = -1;  // -1: a pawn, or any piece when the whole from-square is given
  int from_file = -1, from_rank = -1, to = -1, promotion = -1;
};

// Works from both ends: a piece letter in front, a promotion letter at the back, the destination
// before that, and whatever is left as hints about the from-square. "Nb1d2" gives kind 1, to = 1 *
// 8 + 3 = 11, from_file 1 and from_rank 0.
int ReadTextMove(const std::string& s, TextMove& tm) {
  size_t i = 0, n = s.size();
  static const char* kLetters = "PNBRQK";
  // Only capitals count as piece letters here, because a small b in front is a file.
  if (i < n && strchr(kLetters, s[i])) tm.kind = int(strchr(kLetters, s[i]) - kLetters), i++;
  if (n > i && strchr("NBRQnbrq", s[n - 1]) && n - i >= 3) {
    tm.promotion = int(strchr(kLetters, toupper((unsigned char)s[n - 1])) - kLetters);
    n--;
  }
  if (n - i < 2 || n - i > 4) return 0;
  const char tf = s[n - 2], tr = s[n - 1];
  if (tf < 'a' || tf > 'h' || tr < '1' || tr > '8') return 0;
  tm.to = (tr - '1') * 8 + (tf - 'a');
  // At most one file and one rank are taken; a second of either kind makes the text unreadable.
  for (size_t k = i; k < n - 2; k++) {
    if (s[k] >= 'a' && s[k] <= 'h' && tm.from_file < 0)
      tm.from_file = s[k] - 'a';
    else if (s[k] >= '1' && s[k] <= '8' && tm.from_rank < 0)
      tm.from_rank = s[k] - '1';
    else
      return 0;
  }
  return 1;
}

std::vector<Position> history;  // the base position and the positions before each executed move
// The cached legal moves of current, with flags, to be relied on only while generated_stale is
// false.
EPDMove generated[kMaxMoves];
int generated_count = 0;
bool generated_stale = true;

void EnsureGenerated() {
  if (!generated_stale) return;
  generated_count = GenerateLegal(current, generated, true);
  generated_stale = false;
}

}  // namespace

// Flags, piece and captured are left out, so a move filled in by hand still matches. special is
// needed because four promotions share the same two squares.
int SameMove(const EPDMove& a, const EPDMove& b) {
  return a.from == b.from && a.to == b.to && a.special == b.special;
}

void SetInitial(Position& p) {
  static const int kBack[8] = {kRook, kKnight, kBishop, kQueen, kKing, kBishop, kKnight, kRook};
  for (int s = 0; s < 64; s++) p.cell[s] = kEPDEmpty;
  for (int f = 0; f < 8; f++) {
    p.cell[f] = uint8_t(MakeCell(0, kBack[f]));
    p.cell[8 + f] = uint8_t(MakeCell(0, kPawn));
    p.cell[48 + f] = uint8_t(MakeCell(1, kPawn));
    p.cell[56 + f] = uint8_t(MakeCell(1, kBack[f]));
  }
  p.colour = 0;
  p.castling = 15;
  p.ep = -1;
  p.halfmove = 0;
  p.fullmove = 1;
}

// Looks outward from the square for a piece that could reach it, which works because pieces other
// than pawns move alike both ways. Whose turn it is and whether the attacker is pinned play no
// part.
int SquareAttacked(const Position& p, int square, int by) {
  const int pawn_rank_step = by == 0 ? -1 : 1;  // an attacking pawn stands one rank behind
  // A White pawn attacks d5 (35) from c4 (26) or e4 (28), so the search goes one rank down and one
  // file to each side.
  for (int df = -1; df <= 1; df += 2) {
    const int s = Step(square, df, pawn_rank_step);
    if (s >= 0 && p.cell[s] == MakeCell(by, kPawn)) return 1;
  }
  for (int i = 0; i < 8; i++) {
    int s = Step(square, kKnightSteps[i][0], kKnightSteps[i][1]);
    if (s >= 0 && p.cell[s] == MakeCell(by, kKnight)) return 1;
    s = Step(square, kKingSteps[i][0], kKingSteps[i][1]);
    if (s >= 0 && p.cell[s] == MakeCell(by, kKing)) return 1;
  }
  return SlidesTo(p, square, kDiagonals, by, kBishop, kQueen) ||
         SlidesTo(p, square, kLines, by, kRook, kQueen);
}

// A board without a king of that colour counts as not in check.
int InCheck(const Position& p, int colour) {
  const int king = MakeCell(colour, kKing);
  for (int s = 0; s < 64; s++)
    if (p.cell[s] == king) return SquareAttacked(p, s, !colour);
  return 0;
}

int GenerateLegal(const Position& p, EPDMove* moves, bool with_flags) {
  EPDMove pseudo[kMaxMoves];
  const int n = GeneratePseudo(p, pseudo);
  int count = 0;
  for (int i = 0; i < n; i++) {
    Position next = p;
    MakeMove(next, pseudo[i]);
    if (!InCheck(next, p.colour)) moves[count++] = pseudo[i];
  }
  // Flags come after the filtering, since disambiguation may count legal moves only.
  if (with_flags) ComputeFlags(p, moves, count);
  return count;
}

// Plays m without checking it, so m must be a move that fits p.
void MakeMove(Position& p, const EPDMove& m) {
  const int us = p.colour;
  int placed = m.piece;
  if (m.special >= kEPDPromoteKnight) placed = MakeCell(us, PromotionKind(m.special));
  // Has to be worked out before the target cell is overwritten; the halfmove counter depends on it
  // further down.
  const bool capture = p.cell[m.to] != kEPDEmpty || m.special == kEPDEnPassant;
  p.cell[m.from] = kEPDEmpty;
  p.cell[m.to] = uint8_t(placed);
  // The pawn taken stands behind the target square: White capturing onto e6 (44) clears e5 (36).
  if (m.special == kEPDEnPassant) p.cell[m.to + (us == 0 ? -8 : 8)] = kEPDEmpty;
  if (m.special == kEPDCastleShort) {
    // The rook jumps over the king: for White the king goes from 4 to 6 and the rook from 7 to 5.
    p.cell[m.from + 1] = p.cell[m.from + 3];
    p.cell[m.from + 3] = kEPDEmpty;
  } else if (m.special == kEPDCastleLong) {
    p.cell[m.from - 1] = p.cell[m.from - 4];
    p.cell[m.from - 4] = kEPDEmpty;
  }
  // A move from or to a king's or rook's home square ends the rights that need it there.
  for (int s : {int(m.from), int(m.to)}) {
    // The target square matters as well as the origin: a rook captured on h8 (63) costs Black flag
    // 4 although Black has not moved.
    if (s == 4) p.castling &= ~3;
    if (s == 7) p.castling &= ~1;
    if (s == 0) p.castling &= ~2;
    if (s == 60) p.castling &= ~12;
    if (s == 63) p.castling &= ~4;
    if (s == 56) p.castling &= ~8;
  }
  p.ep = -1;
  const bool pawn = CellKind(m.piece) == kPawn;
  // Only a double step covers 16 squares, and the square passed over is the mean of the two: e2
  // (12) to e4 (28) gives e3 (20).
  if (pawn && abs(int(m.to) - int(m.from)) == 16) p.ep = (m.from + m.to) / 2;
  p.halfmove = pawn || capture ? 0 : p.halfmove + 1;
  if (us == 1) p.fullmove++;
  p.colour = !us;
  // Must follow the change of colour, because the side to move is taken as the one that could
  // capture.
  NormaliseEnPassant(p);
}

// Only placement is considered: a pawn that stands beside the passed pawn keeps the square even if
// it is pinned.
void NormaliseEnPassant(Position& p) {
  if (p.ep < 0) return;
  const int us = p.colour;
  const int pawn_square = p.ep + (us == 0 ? -8 : 8);
  bool capturable = false;
  // The rank test comes first and keeps pawn_square on the board; with White to move and ep at 3,
  // it would be -5.
  if ((p.ep >> 3) == (us == 0 ? 5 : 2) && p.cell[p.ep] == kEPDEmpty &&
      p.cell[pawn_square] == MakeCell(!us, kPawn)) {
    for (int df = -1; df <= 1; df += 2) {
      const int s = Step(pawn_square, df, 0);
      if (s >= 0 && p.cell[s] == MakeCell(us, kPawn)) capturable = true;
    }
  }
  if (!capturable) p.ep = -1;
}

void DropImpossibleCastling(Position& p) {
  const int wk = MakeCell(0, kKing), wr = MakeCell(0, kRook);
  const int bk = MakeCell(1, kKing), br = MakeCell(1, kRook);
  if (p.cell[4] != wk || p.cell[7] != wr) p.castling &= ~1;
  if (p.cell[4] != wk || p.cell[0] != wr) p.castling &= ~2;
  if (p.cell[60] != bk || p.cell[63] != br) p.castling &= ~4;
  if (p.cell[60] != bk || p.cell[56] != br) p.castling &= ~8;
}

int PositionLegal(const Position& p) {
  int count[12] = {0};
  for (int s = 0; s < 64; s++) {
    const int c = p.cell[s];
    // Also guards the count array, which has room only for the twelve piece codes.
    if (c > kEPDEmpty) return 0;
    if (c == kEPDEmpty) continue;
    count[c]++;
    if (CellKind(c) == kPawn && ((s >> 3) == 0 || (s >> 3) == 7)) return 0;
  }
  for (int colour = 0; colour < 2; colour++) {
    const int* n = count + 6 * colour;
    int men = 0;
    for (int k = 0; k < 6; k++) men += n[k];
    if (n[kKing] != 1 || men > 16 || n[kPawn] > 8) return 0;
    // Pieces beyond the first set must have come from promoted pawns.
    const int extra = std::max(0, n[kQueen] - 1) + std::max(0, n[kRook] - 2) +
                      std::max(0, n[kBishop] - 2) + std::max(0, n[kKnight] - 2);
    // Two queens and three rooks make 1 + 1 = 2 extra pieces, so at most six pawns may be left.
    if (extra > 8 - n[kPawn]) return 0;
  }
  if (p.colour != 0 && p.colour != 1) return 0;
  // If the side that is not to move is in check, its king could be captured at once.
  if (InCheck(p, !p.colour)) return 0;
  Position copy = p;
  DropImpossibleCastling(copy);
  // A copy with impossible flags dropped must equal the original, so a flag without its king or
  // rook at home makes the position illegal.
  if (copy.castling != p.castling || p.castling < 0 || p.castling > 15) return 0;
  if (p.ep >= 0) {
    copy.ep = p.ep;
    NormaliseEnPassant(copy);
    // The square must survive normalising, and the one the pawn came from must be empty: for e6
    // (44) with White to move that is e7 (52). The first test also ensures that this index is on
    // the board.
    if (copy.ep != p.ep || p.cell[p.ep + (p.colour == 0 ? 8 : -8)] != kEPDEmpty) return 0;
  }
  return p.halfmove >= 0 && p.fullmove >= 1;
}

std::string PositionText(const Position& p) {
  static const char* kLetters = "PNBRQKpnbrqk";
  std::string text;
  // The text starts with the eighth rank while the cells start with the first, so the ranks run
  // downward.
  for (int rank = 7; rank >= 0; rank--) {
    int empty = 0;
    for (int file = 0; file < 8; file++) {
      const int c = p.cell[rank * 8 + file];
      if (c == kEPDEmpty) {
        empty++;
        continue;
      }
      if (empty) text += char('0' + empty);
      empty = 0;
      text += kLetters[c];
    }
    if (empty) text += char('0' + empty);
    if (rank) text += '/';
  }
  text += p.colour == 0 ? " w " : " b ";
  if (!p.castling) text += '-';
  if (p.castling & 1) text += 'K';
  if (p.castling & 2) text += 'Q';
  if (p.castling & 4) text += 'k';
  if (p.castling & 8) text += 'q';
  text += ' ';
  if (p.ep < 0) {
    text += '-';
  } else {
    text += char('a' + (p.ep & 7));
    text += char('1' + (p.ep >> 3));
  }
  return text;
}

// p is overwritten as the fields are read, so after a failure it holds a mixture and must not be
// used. The counters, which are not among the four fields, are set to 0 and 1.
int ParsePositionFields(const char* placement, const char* side, const char* castling,
                        const char* ep, Position& p, std::string& why) {
  static const char* kLetters = "PNBRQKpnbrqk";
  for (int s = 0; s < 64; s++) p.cell[s] = kEPDEmpty;
  int rank = 7, file = 0;
  for (const char* t = placement; *t; t++) {
    if (*t == '/') {
      // A slash is accepted only after exactly eight files, and not on the last rank, so rank
      // can't become negative.
      if (file != 8 || rank == 0) return why = "bad piece placement (rank length or count)", 0;
      rank--;
      file = 0;
    } else if (*t >= '1' && *t <= '8') {
      file += *t - '0';
      if (file > 8) return why = "bad piece placement (more than 8 squares on a rank)", 0;
    } else if (strchr(kLetters, *t) && *t) {
      if (file > 7) return why = "bad piece placement (more than 8 squares on a rank)", 0;
      p.cell[rank * 8 + file++] = uint8_t(strchr(kLetters, *t) - kLetters);
    } else {
      return why = std::string("bad piece placement character '") + *t + "'", 0;
    }
  }
  if (rank != 0 || file != 8) return why = "bad piece placement (not eight ranks)", 0;
  if (!strcmp(side, "w"))
    p.colour = 0;
  else if (!strcmp(side, "b"))
    p.colour = 1;
  else
    return why = "bad side to move", 0;
  p.castling = 0;
  if (strcmp(castling, "-")) {
    static const char* kRights = "KQkq";
    for (const char* t = castling; *t; t++) {
      const char* at = strchr(kRights, *t);
      // The letters may come in any order, but a repeated one is refused.
      if (!at || (p.castling & (1 << (at - kRights)))) return why = "bad castling field", 0;
      p.castling |= 1 << (at - kRights);
    }
  }
  p.ep = -1;
  if (strcmp(ep, "-")) {
    if (strlen(ep) != 2 || ep[0] < 'a' || ep[0] > 'h' || (ep[1] != '3' && ep[1] != '6'))
      return why = "bad en passant field", 0;
    p.ep = (ep[1] - '1') * 8 + (ep[0] - 'a');
    // The rank must suit the side to move: with Black to move "e3" is right, giving 2 * 8 + 4 =
    // 20.
    if ((p.ep >> 3) != (p.colour == 0 ? 5 : 2)) return why = "bad en passant field", 0;
    // A well-formed square that no pawn could capture onto is dropped without an error. This needs
    // the cells and the side to move, both read above.
    NormaliseEnPassant(p);
  }
  p.halfmove = 0;
  p.fullmove = 1;
  return 1;
}

void SanText(const Position& p, const EPDMove& given, char* buffer) {
  EPDMove m = given;
  // A move without computed flags is looked up in the legal list to get its check and
  // disambiguation marks. The work is done on a copy, so the caller's move keeps its flags.
  if (!(m.flags & kEPDFlagFlagsSet)) {
    EPDMove moves[kMaxMoves];
    const int n = GenerateLegal(p, moves, true);
    for (int i = 0; i < n; i++)
      if (SameMove(moves[i], m)) m.flags = moves[i].flags;
  }
  std::string s;
  if (m.special == kEPDCastleShort || m.special == kEPDCastleLong) {
    s = m.special == kEPDCastleShort ? "O-O" : "O-O-O";
  } else {
    const bool capture = m.captured != kEPDEmpty || m.special == kEPDEnPassant;
    const char file = char('a' + (m.from & 7)), rank = char('1' + (m.from >> 3));
    if (CellKind(m.piece) == kPawn) {
      if (capture) s += file, s += 'x';
    } else {
      s += "PNBRQK"[CellKind(m.piece)];
      if (m.flags & kEPDFlagNeedFile) s += file;
      if (m.flags & kEPDFlagNeedRank) s += rank;
      if (capture) s += 'x';
    }
    s += char('a' + (m.to & 7));
    s += char('1' + (m.to >> 3));
    if (m.special >= kEPDPromoteKnight) s += '=', s += "PNBRQK"[PromotionKind(m.special)];
  }
  // Mate is tested first because a mating move carries the check flag as well.
  if (m.flags & kEPDFlagMate)
    s += '#';
  else if (m.flags & kEPDFlagCheck)
    s += '+';
  // The caller's buffer must have room for 16 bytes.
  snprintf(buffer, 16, "%s", s.c_str());
}

// Tries castling text, then the SAN of each legal move, then a looser reading that must fit
// exactly one move. found may have been written even when the result is 0, so use it only after 1.
int FindMoveByText(const Position& p, const char* text, EPDMove* found) {
  if (!text || !*text || strlen(text) > 15) return 0;
  EPDMove moves[kMaxMoves];
  const int n = GenerateLegal(p, moves, true);
  int long_side = 0;
  if (IsCastlingText(text, &long_side)) {
    for (int i = 0; i < n; i++)
      if (moves[i].special == (long_side ? kEPDCastleLong : kEPDCastleShort))
        return *found = moves[i], 1;
    return 0;
  }
  // The SAN text itself, with or without its marks.
  const std::string wanted = Simplified(text);
  for (int i = 0; i < n; i++) {
    char san[16];
    SanText(p, moves[i], san);
    if (Simplified(san) == wanted) return *found = moves[i], 1;
  }
  // Otherwise any text that names exactly one legal move: long algebraic, coordinates, pawn
  // captures without 'x', extra disambiguation, promotion without '='.
  TextMove tm;
  if (!ReadTextMove(wanted, tm)) return 0;
  const bool whole_from = tm.from_file >= 0 && tm.from_rank >= 0;
  int matches = 0;
  for (int i = 0; i < n; i++) {
    const EPDMove& m = moves[i];
    const int kind = CellKind(m.piece);
    if (m.to != tm.to) continue;
    // Without a piece letter the text means a pawn, unless the whole from-square is given: "f3"
    // finds a pawn move only, while "g1f3" also finds the knight's.
    if (tm.kind >= 0 ? kind != tm.kind : (!whole_from && kind != kPawn)) continue;
    if (tm.from_file >= 0 && (m.from & 7) != tm.from_file) continue;
    if (tm.from_rank >= 0 && (m.from >> 3) != tm.from_rank) continue;
    const int promotion = m.special >= kEPDPromoteKnight ? PromotionKind(m.special) : -1;
    // A promotion without its piece, such as "e7e8", matches none of the four moves, since -1
    // differs from each kind.
    if (promotion != tm.promotion) continue;
    *found = m;
    matches++;
  }
  return matches == 1;
}

// The copy comes from malloc and belongs to the caller.
char* DuplicateText(const std::string& text) {
  char* copy = static_cast<char*>(malloc(text.size() + 1));
  if (!copy) EPDFatal("EPD Kit: out of memory");
  memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

}  // namespace epdkit

using namespace epdkit;

// Has to run, or a position be set, before current is used: zero-initialised, it reads as White
// pawns on all 64 squares.
void EPDSetupTables() {
  EPDResetToInitialPosition();
}

// Values out of range are replaced instead of refused: a bad cell becomes empty and a negative
// halfmove becomes 0. Castling flags are not compared with the board here; EPDPositionIsLegal does
// that.
void EPDSetPosition(const int cells[64], int colour, int castling, int ep, int halfmove,
                    int fullmove) {
  for (int s = 0; s < 64; s++)
    current.cell[s] = uint8_t(cells[s] >= 0 && cells[s] <= kEPDEmpty ? cells[s] : kEPDEmpty);
  current.colour = colour ? 1 : 0;
  current.castling = castling & 15;
  current.ep = ep >= 0 && ep < 64 ? ep : -1;
  current.halfmove = halfmove < 0 ? 0 : halfmove;
  current.fullmove = fullmove < 1 ? 1 : fullmove;
  NormaliseEnPassant(current);
  history.clear();
  generated_stale = true;
}

void EPDCopyBoard(int cells[64]) {
  for (int s = 0; s < 64; s++) cells[s] = current.cell[s];
}
int EPDGetSquare(int square) {
  return square >= 0 && square < 64 ? current.cell[square] : kEPDEmpty;
}
int EPDGetActiveColor() {
  return current.colour;
}
int EPDGetCastling() {
  return current.castling;
}
int EPDGetEnPassant() {
  return current.ep;
}
int EPDGetHalfmoveClock() {
  return current.halfmove;
}
int EPDGetFullmoveNumber() {
  return current.fullmove;
}
int EPDGetPieceKind(int cell) {
  return cell >= 0 && cell < kEPDEmpty ? CellKind(cell) : -1;
}
char* EPDCurrentText() {
  return DuplicateText(PositionText(current));
}
int EPDPositionIsLegal() {
  return PositionLegal(current);
}
void EPDResetToInitialPosition() {
  SetInitial(current);
  history.clear();
  generated_stale = true;
}
void EPDClearMoveStacks() {
  // The position stays as it is, so the cached moves remain valid, but EPDTakeBackAll can no
  // longer go back beyond this point.
  history.clear();
}
void EPDTakeBackAll() {
  // The front entry is the position before the first executed move, so one assignment undoes them
  // all.
  if (!history.empty()) current = history.front();
  history.clear();
  generated_stale = true;
}

void EPDGenerateMoves() {
  // Forces a fresh list even if the cache is valid, which also undoes the order left by
  // EPDSortedSANList.
  generated_stale = true;
  EnsureGenerated();
}
int EPDMoveCount() {
  EnsureGenerated();
  return generated_count;
}
EPDMove EPDGetGeneratedMove(int index) {
  EnsureGenerated();
  if (index < 0 || index >= generated_count) return EPDMove{0, 0, 0, kEPDEmpty, kEPDEmpty, 0};
  return generated[index];
}
// Reorders the cached list itself, so indexes given to EPDGetGeneratedMove mean other moves
// afterwards, until the list is generated again.
void EPDSortedSANList() {
  EnsureGenerated();
  char texts[kMaxMoves][16];
  int order[kMaxMoves];
  for (int i = 0; i < generated_count; i++) SanText(current, generated[i], texts[i]), order[i] = i;
  // Indexes are sorted, not moves, so that each stays tied to its text. strcmp puts capitals
  // first, so "Nf3" comes before "a3".
  std::stable_sort(order, order + generated_count,
                   [&](int a, int b) { return strcmp(texts[a], texts[b]) < 0; });
  EPDMove sorted[kMaxMoves];
  for (int i = 0; i < generated_count; i++) sorted[i] = generated[order[i]];
  std::copy(sorted, sorted + generated_count, generated);
}
void EPDMoveToSan(const EPDMove* move, char* buffer) {
  SanText(current, *move, buffer);
}
int EPDMoveFromSan(const char* text, EPDMove* move) {
  return FindMoveByText(current, text, move);
}
// If no legal move matches, the flags are left unchanged.
void EPDCopyGeneratedFlags(EPDMove* move) {
  EnsureGenerated();
  for (int i = 0; i < generated_count; i++)
    if (SameMove(generated[i], *move)) move->flags = generated[i].flags;
}
void EPDExecuteUpdate(const EPDMove* move) {
  // The position is saved before the move is made, as this copy is what EPDTakeBackAll returns to.
  history.push_back(current);
  MakeMove(current, *move);
  generated_stale = true;
}
uint64_t EPDPerft(int depth) {
  // Depth 0 counts the position itself, hence 1. Perft plays on copies, so current is unchanged
  // afterwards.
  return depth < 1 ? 1 : Perft(current, depth);
}
