// Set-up of the game position from the words of a FEN record. Everything is checked on a scratch
// board first: a refused record leaves the previous position exactly as it was.
#include <cstdio>
#include <cstring>

#include "block.h"
#include "board.h"
#include "driver.h"
#include "search.h"

char initial_fen[96] = "";

namespace {

struct FenSetup {
  int8_t board[64] = {};
  PlyState state = {};
  int side = 1;  // the side word of the record
};

void Refusal(const char* message) {
  printf("%s\n", message);
  fflush(stdout);
}

int PlacementCode(char c) {
  switch (c) {
    case 'P':
      return kPawn;
    case 'N':
      return kKnight;
    case 'B':
      return kBishop;
    case 'R':
      return kRook;
    case 'Q':
      return kQueen;
    case 'K':
      return kKing;
    case 'p':
      return -kPawn;
    case 'n':
      return -kKnight;
    case 'b':
      return -kBishop;
    case 'r':
      return -kRook;
    case 'q':
      return -kQueen;
    case 'k':
      return -kKing;
    default:
      return 0;
  }
}

// Squares are filled from a8 rightwards; "/" goes to the a-file of the next rank down. The first
// character that is no placement letter (or a "/" after the last rank) ends the placement, and the
// squares not reached stay empty; a placement whose text stops in the middle of a rank (not closed
// by "/") is cut off and is refused.
bool ReadPlacement(const char* text, int8_t board[64]) {
  int file = 0, rank = 7;
  const char* c = text;
  for (; *c; c++) {
    if (*c == '/') {
      if (rank == 0) break;  // the last rank is closed ("3K/")
      rank--;
      file = 0;
    } else if (*c >= '1' && *c <= '8') {
      file += *c - '0';
      if (file > 8) {
        Refusal("more than 8 squares on one rank");
        return false;
      }
    } else if (int code = PlacementCode(*c)) {
      if (file > 7) {
        Refusal("more than 8 squares on one rank");
        return false;
      }
      board[MakeSquare(file++, rank)] = int8_t(code);
    } else {
      break;
    }
  }
  if (file > 0 && file < 8 && *c != '/') {
    if (*c)
      printf("piece placement is bad (unknown character '%c').\n", *c);
    else
      printf("piece placement is bad (rank %d ends after %d squares).\n", rank + 1, file);
    fflush(stdout);
    return false;
  }
  return true;
}

// What the engine cannot hold: a king count other than one, a pawn on rank 1 or 8, or more
// material than the side's counters can count once every pawn has become a queen. More men or
// pawns than a game can give a side are fine (composed positions).
bool MenFit(const int8_t board[64]) {
  for (int sign = 1; sign >= -1; sign -= 2) {
    int count[8] = {};
    for (int sq = 0; sq < 64; sq++) {
      if (board[sq] * sign > 0) count[board[sq] * sign]++;
    }
    const char* colour = sign > 0 ? "white" : "black";
    if (count[kKing] != 1) {
      printf("ERROR %s must have exactly one king.\n", colour);
      fflush(stdout);
      return false;
    }
    const int points = 9 * (count[kQueen] + count[kPawn]) + 5 * count[kRook] +
                       3 * (count[kBishop] + count[kKnight]);
    if (points > kMostPiecePoints) {
      printf("ERROR %s has more material than the engine can count.\n", colour);
      fflush(stdout);
      return false;
    }
  }
  for (int f = 0; f < 8; f++) {
    if (board[f] == kPawn || board[f] == -kPawn || board[56 + f] == kPawn ||
        board[56 + f] == -kPawn) {
      Refusal("ERROR a pawn stands on the first or last rank.");
      return false;
    }
  }
  return true;
}

// Each character other than K, Q, k and q is reported and ignored.
void ReadCastling(const char* text, PlyState* state) {
  if (!strcmp(text, "-")) return;
  for (const char* c = text; *c; c++) {
    switch (*c) {
      case 'K':
        state->castle_rights[0] |= 1;
        break;
      case 'Q':
        state->castle_rights[0] |= 2;
        break;
      case 'k':
        state->castle_rights[1] |= 1;
        break;
      case 'q':
        state->castle_rights[1] |= 2;
        break;
      default:
        Refusal("castling status is bad.");
        break;
    }
  }
}

// Each castling right needs the king on its square (part 0) and the rook in its corner (part 1).
bool CastlingFitsBoard(const FenSetup& s, int part) {
  static const struct {
    int side, bit, king, rook, code;
  } kRights[4] = {{0, 1, E1, H1, 1}, {0, 2, E1, A1, 1}, {1, 1, E8, H8, -1}, {1, 2, E8, A8, -1}};
  for (const auto& r : kRights) {
    if (!(s.state.castle_rights[r.side] & r.bit)) continue;
    const int square = part ? r.rook : r.king;
    if (s.board[square] != r.code * (part ? kRook : kKing)) {
      Refusal("ERROR-- castling status does not match board position");
      return false;
    }
  }
  return true;
}

// An en-passant square must lie just behind a pawn of the side not to move that has stepped two
// squares, the square and the one the pawn came from empty; any other is reported and dropped.
void ReadEnPassant(const char* text, FenSetup* s) {
  if (!strcmp(text, "-")) return;
  if (!(text[0] >= 'a' && text[0] <= 'h' && text[1] >= '1' && text[1] <= '8' && !text[2])) {
    Refusal("enpassant status is bad.");
    return;
  }
  int sq = MakeSquare(text[0] - 'a', text[1] - '1');
  bool fits = s->side ? RankOf(sq) == 5 && s->board[sq - 8] == -kPawn && !s->board[sq + 8]
                      : RankOf(sq) == 2 && s->board[sq + 8] == kPawn && !s->board[sq - 8];
  if (!fits || s->board[sq]) {
    Refusal("enpassant status is bad (must be on 3rd/6th rank only.");
    return;
  }
  s->state.ep_square = uint8_t(sq);
}

// Keeps the en-passant square only when a pawn of the side to move stands beside the pawn that
// stepped (as ApplyMove would have set it).
void DropUselessEnPassant(FenSetup* s, int side) {
  int sq = s->state.ep_square;
  if (!sq) return;
  if (side != s->side) {
    s->state.ep_square = 0;
    return;
  }
  int stepped = side ? sq - 8 : sq + 8;
  int own_pawn = side ? kPawn : -kPawn;
  bool left = FileOf(stepped) > 0 && s->board[stepped - 1] == own_pawn;
  bool right = FileOf(stepped) < 7 && s->board[stepped + 1] == own_pawn;
  if (!left && !right) s->state.ep_square = 0;
}

constexpr int kKnightSteps[8][2] = {{1, 2},   {2, 1},   {2, -1}, {1, -2},
                                    {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
constexpr int kRookSteps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
constexpr int kBishopSteps[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};

bool OnBoard(int file, int rank) {
  return file >= 0 && file < 8 && rank >= 0 && rank < 8;
}

// Code of the man (signed) on file/rank, or 0 off the board.
int ManAt(const int8_t board[64], int file, int rank) {
  return OnBoard(file, rank) ? board[MakeSquare(file, rank)] : 0;
}

bool SliderAttacks(const int8_t board[64], int square, const int steps[4][2], int sign, int kind) {
  for (int d = 0; d < 4; d++) {
    int f = FileOf(square) + steps[d][0], r = RankOf(square) + steps[d][1];
    while (OnBoard(f, r)) {
      int code = board[MakeSquare(f, r)];
      if (code) {
        if (code == sign * kind || code == sign * kQueen) return true;
        break;
      }
      f += steps[d][0];
      r += steps[d][1];
    }
  }
  return false;
}

// 1 when a man of side attacks square, read off a board that has no bitboards yet.
bool SquareAttackedOnBoard(const int8_t board[64], int square, int side) {
  int sign = side ? 1 : -1;
  int f = FileOf(square), r = RankOf(square);
  int pawn_rank = r - sign;  // White's pawns attack upwards, so they stand below
  if (ManAt(board, f - 1, pawn_rank) == sign * kPawn) return true;
  if (ManAt(board, f + 1, pawn_rank) == sign * kPawn) return true;
  for (const auto& s : kKnightSteps) {
    if (ManAt(board, f + s[0], r + s[1]) == sign * kKnight) return true;
  }
  for (int df = -1; df <= 1; df++) {
    for (int dr = -1; dr <= 1; dr++) {
      if ((df || dr) && ManAt(board, f + df, r + dr) == sign * kKing) return true;
    }
  }
  if (SliderAttacks(board, square, kRookSteps, sign, kRook)) return true;
  return SliderAttacks(board, square, kBishopSteps, sign, kBishop);
}

int KingSquare(const int8_t board[64], int code) {
  for (int sq = 0; sq < 64; sq++) {
    if (board[sq] == code) return sq;
  }
  return 64;
}

// Search state that belongs to the previous position.
void ResetPositionState(int side) {
  memset(history_white, 0, sizeof(history_white));
  memset(history_black, 0, sizeof(history_black));
  SearchBlock* block = search_blocks[0];
  memset(block->killer_moves, 0, sizeof(block->killer_moves));
  lazy_eval_margin = 200;
  lazy_eval_margin2 = 300;
  last_pv.pathl = 0;
  last_pv.pv_depth = 0;
  block->pv_stack[0].pathl = 0;
  block->pv_stack[0].pv_depth = 0;
  moves_out_of_book = 0;
  last_mate_score = 0;
  opening_phase = 0;
  middle_game_phase = 1;
  end_game_phase = 0;
  wtm = side;
}

}  // namespace

int StartFenSide() {
  const char* side = strchr(initial_fen, ' ');
  return !(side && side[1] == 'b');
}

int SetPositionFromFen(PlyState* ply_state, int word_count, char words[][128], int replay) {
  FenSetup s;
  if (word_count < 1) {
    Refusal("piece placement is missing.");
    return 0;
  }
  if (!ReadPlacement(words[0], s.board) || !MenFit(s.board)) return 0;
  // A bare placement means White to move; any side word but "w" gives Black.
  if (word_count >= 2) {
    s.side = words[1][0] == 'w';
    if (!s.side && words[1][0] != 'b') Refusal("side to move is bad");
  }
  if (word_count >= 3) ReadCastling(words[2], &s.state);
  if (word_count >= 4) ReadEnPassant(words[3], &s);
  if (!CastlingFitsBoard(s, 0)) return 0;
  // A replay of the stored start keeps the side the game has now.
  int side = replay ? wtm : s.side;
  // A right without its rook, or a side not to move that could be captured: the start position
  // stands instead (a replay of the stored start is refused, and its caller takes the normal
  // start).
  bool unfit = !CastlingFitsBoard(s, 1);
  if (!unfit) {
    DropUselessEnPassant(&s, side);
    int resting_king = KingSquare(s.board, side ? -kKing : kKing);
    if (SquareAttackedOnBoard(s.board, resting_king, side)) {
      LogPrint(4095, "ERROR side not on move is in check!\n");
      unfit = true;
    }
  }
  if (unfit) {
    if (replay) return 0;
    ResetPositionState(initial_fen[0] ? StartFenSide() : 1);
    SetStartPosition(ply_state);
    return 2;
  }

  SearchBlock* block = search_blocks[0];
  memcpy(block->pos.board, s.board, sizeof(s.board));
  *ply_state = s.state;
  DeriveBitboards(ply_state);
  if (log_file) PrintBoardDiagram(log_file, block->pos);
  if (!replay) ResetPositionState(side);
  return 1;
}
