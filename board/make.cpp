// Making and taking back moves: incremental updates of every derived field of the position,
// and the game-level move that keeps the repetition list.
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "block.h"
#include "board.h"
#include "driver.h"

namespace {

constexpr int kMaterial[8] = {0, 100, 300, 0, 0, 300, 500, 900};
constexpr int kPoints[8] = {0, 0, 3, 0, 0, 3, 5, 9};
constexpr int kMinors[8] = {0, 0, 1, 0, 0, 1, 0, 0};
constexpr int kMajors[8] = {0, 0, 0, 0, 0, 0, 1, 2};
constexpr int kPawns[8] = {0, 1, 0, 0, 0, 0, 0, 0};
// Which men belong to bishops_queens and rooks_queens, as masks by code.
constexpr Bitboard kDiagonal[8] = {0, 0, 0, 0, 0, ~0ull, 0, ~0ull};
constexpr Bitboard kStraight[8] = {0, 0, 0, 0, 0, 0, ~0ull, ~0ull};

// Byte offsets of the piece bitboards by side (0 Black, 1 White) and code. Table lookups in
// place of switches keep make and unmake free of hard-to-predict branches. A king has no
// bitboard: its entry (and the unused ones) point at a scratch word that nothing reads.
struct SetOffsets {
  size_t offset[2][8];
};
Bitboard scratch_set;
constexpr SetOffsets kSets = {{
    {0, offsetof(BoardState, b_pawn), offsetof(BoardState, b_knight), 0, 0,
     offsetof(BoardState, b_bishop), offsetof(BoardState, b_rook), offsetof(BoardState, b_queen)},
    {0, offsetof(BoardState, w_pawn), offsetof(BoardState, w_knight), 0, 0,
     offsetof(BoardState, w_bishop), offsetof(BoardState, w_rook), offsetof(BoardState, w_queen)},
}};

template <int side>
inline Bitboard& SetOf(BoardState& p, int code) {
  size_t offset = kSets.offset[side][code];
  return offset ? *reinterpret_cast<Bitboard*>(reinterpret_cast<char*>(&p) + offset) : scratch_set;
}

template <int side>
inline Bitboard& Occupied(BoardState& p) {
  return side ? p.white_occupied : p.black_occupied;
}

// Puts a man of `code` onto or off the squares of mask (never a king).
template <int side>
inline void ToggleMan(BoardState& p, int code, Bitboard mask) {
  SetOf<side>(p, code) ^= mask;
  Occupied<side>(p) ^= mask;
  p.bishops_queens ^= mask & kDiagonal[code];
  p.rooks_queens ^= mask & kStraight[code];
}

inline void ToggleRotated(BoardState& p, int sq) {
  p.occupied_left90 ^= square_bit_rot90[sq];
  p.occupied_left45 ^= square_bit_a8h1[sq];
  p.occupied_right45 ^= square_bit_a1h8[sq];
}

template <int side>
inline uint64_t Key(int code, int sq) {
  return piece_square_keys[side ? 0 : 1][kKeyIndex[code]][sq];
}

// A man of `code` joins (count +1) or leaves (count -1) the side's material.
template <int side>
inline void CountMaterial(BoardState& p, int code, int count) {
  p.material_evaluation += (side ? count : -count) * kMaterial[code];
  if (side) {
    p.white_pieces = int8_t(p.white_pieces + count * kPoints[code]);
    p.white_minors = int8_t(p.white_minors + count * kMinors[code]);
    p.white_majors = int8_t(p.white_majors + count * kMajors[code]);
    p.white_pawns = int8_t(p.white_pawns + count * kPawns[code]);
  } else {
    p.black_pieces = int8_t(p.black_pieces + count * kPoints[code]);
    p.black_minors = int8_t(p.black_minors + count * kMinors[code]);
    p.black_majors = int8_t(p.black_majors + count * kMajors[code]);
    p.black_pawns = int8_t(p.black_pawns + count * kPawns[code]);
  }
}

// Drops one castling right when it is still held, putting its key into hash_key.
inline void DropRight(BoardState& p, int8_t& rights, int colour, int wing) {
  if (rights > 0 && (rights & (1 << wing))) {
    rights = int8_t(rights & ~(1 << wing));
    p.hash_key ^= castle_keys[colour][wing];
  }
}

// A king can never be captured in a legal game; the move is reported and nothing changes.
[[gnu::cold, gnu::noinline]] void ReportKingCapture(SearchBlock* block, int ply, MoveWord move) {
  LogPrint(128, "captured a king\n");
  LogPrint(128, "piece=%d,from=%d,to=%d,captured=%d\n", MovePiece(move), MoveFrom(move),
           MoveTo(move), MoveCaptured(move));
  LogPrint(128, "ply=%d\n", ply);
  if (log_file) PrintBoardDiagram(log_file, block->pos);
}

// The castling rook's squares for a king move of two files.
inline int CastleRookFrom(int from, int to) {
  return to > from ? from + 3 : from - 4;
}

template <int side, bool undo>
inline void MoveCastlingRook(BoardState& p, int from, int to) {
  constexpr int sign = side ? 1 : -1;
  int rook_from = CastleRookFrom(from, to), rook_to = (from + to) / 2;
  ToggleMan<side>(p, kRook, SquareBit(rook_from) | SquareBit(rook_to));
  ToggleRotated(p, rook_from);
  ToggleRotated(p, rook_to);
  p.board[rook_from] = int8_t(undo ? sign * kRook : 0);
  p.board[rook_to] = int8_t(undo ? 0 : sign * kRook);
}

template <int side>
void Apply(SearchBlock* block, int ply, MoveWord move) {
  constexpr int enemy = !side;
  constexpr int colour = side ? 0 : 1;  // castle_rights and castle_keys index
  constexpr int sign = side ? 1 : -1;
  BoardState& p = block->pos;
  PlyState& next = block->ply_states[ply + 1];
  next = block->ply_states[ply];
  block->hash_key_stack[ply] = p.hash_key;
  block->pawn_key_stack[ply] = p.pawn_hash_key;
  if (next.ep_square) {
    p.hash_key ^= ep_square_keys[next.ep_square];
    next.ep_square = 0;
  }
  if (next.fifty_count < 255) next.fifty_count++;  // saturates: a wrap would read as a capture

  int from = MoveFrom(move), to = MoveTo(move), piece = MovePiece(move);
  int captured = MoveCaptured(move), promote = MovePromote(move);
  int placed = promote ? promote : piece;  // the man that ends on the to-square
  bool en_passant = piece == kPawn && captured && p.board[to] == 0;
  Bitboard from_bit = SquareBit(from), to_bit = SquareBit(to);
  ToggleRotated(p, from);
  if (!captured || en_passant) ToggleRotated(p, to);
  p.board[from] = 0;
  p.board[to] = int8_t(sign * placed);

  if (piece == kKing) {
    Occupied<side>(p) ^= from_bit | to_bit;
    p.hash_key ^= Key<side>(kKing, from) ^ Key<side>(kKing, to);
    (side ? p.white_king : p.black_king) = uint8_t(to);
    int8_t& rights = next.castle_rights[colour];
    bool castles = std::abs(to - from) == 2;
    if (rights > 0) {
      if (rights & 1) p.hash_key ^= castle_keys[colour][0];
      if (rights & 2) p.hash_key ^= castle_keys[colour][1];
      rights = int8_t(castles ? -ply : 0);
    }
    if (castles) {
      MoveCastlingRook<side, false>(p, from, to);
      int rook_from = CastleRookFrom(from, to);
      p.hash_key ^= Key<side>(kRook, rook_from) ^ Key<side>(kRook, (from + to) / 2);
    }
  } else {
    SetOf<side>(p, piece) ^= from_bit;
    SetOf<side>(p, placed) ^= to_bit;
    Occupied<side>(p) ^= from_bit | to_bit;
    p.bishops_queens ^= (from_bit & kDiagonal[piece]) | (to_bit & kDiagonal[placed]);
    p.rooks_queens ^= (from_bit & kStraight[piece]) | (to_bit & kStraight[placed]);
    p.hash_key ^= Key<side>(piece, from) ^ Key<side>(placed, to);
    if (piece == kPawn) {
      next.fifty_count = 0;
      p.pawn_hash_key ^= Key<side>(kPawn, from);
      if (promote) {
        CountMaterial<side>(p, kPawn, -1);
        CountMaterial<side>(p, promote, 1);
      } else {
        p.pawn_hash_key ^= Key<side>(kPawn, to);
        if (to - from == 16 * sign) {
          // Only a double step that an enemy pawn can answer leaves an ep square (and key).
          if (ep_neighbours[to] & (side ? p.b_pawn : p.w_pawn)) {
            next.ep_square = uint8_t((from + to) / 2);
            p.hash_key ^= ep_square_keys[next.ep_square];
          }
        } else if (en_passant) {
          int behind = to - 8 * sign;
          ToggleMan<enemy>(p, kPawn, SquareBit(behind));
          ToggleRotated(p, behind);
          p.board[behind] = 0;
          p.hash_key ^= Key<enemy>(kPawn, behind);
          p.pawn_hash_key ^= Key<enemy>(kPawn, behind);
          CountMaterial<enemy>(p, kPawn, -1);
          p.TotalPieces--;
          return;
        }
      }
    } else if (piece == kRook) {
      if (from == (side ? H1 : H8)) DropRight(p, next.castle_rights[colour], colour, 0);
      if (from == (side ? A1 : A8)) DropRight(p, next.castle_rights[colour], colour, 1);
    }
  }

  if (captured) {
    next.fifty_count = 0;
    p.TotalPieces--;
    ToggleMan<enemy>(p, captured, to_bit);
    p.hash_key ^= Key<enemy>(captured, to);
    if (captured == kPawn) p.pawn_hash_key ^= Key<enemy>(kPawn, to);
    CountMaterial<enemy>(p, captured, -1);
    if (to == (side ? H8 : H1)) DropRight(p, next.castle_rights[1 - colour], 1 - colour, 0);
    if (to == (side ? A8 : A1)) DropRight(p, next.castle_rights[1 - colour], 1 - colour, 1);
  }
}

template <int side>
void Undo(SearchBlock* block, int ply, MoveWord move) {
  constexpr int enemy = !side;
  constexpr int sign = side ? 1 : -1;
  BoardState& p = block->pos;
  p.hash_key = block->hash_key_stack[ply];
  p.pawn_hash_key = block->pawn_key_stack[ply];

  int from = MoveFrom(move), to = MoveTo(move), piece = MovePiece(move);
  int captured = MoveCaptured(move), promote = MovePromote(move);
  int placed = promote ? promote : piece;
  int ep = block->ply_states[ply].ep_square;  // still the state before the move
  bool en_passant = piece == kPawn && captured == kPawn && !promote && ep && to == ep;
  Bitboard from_bit = SquareBit(from), to_bit = SquareBit(to);
  ToggleRotated(p, from);
  if (!captured || en_passant) ToggleRotated(p, to);
  p.board[from] = int8_t(sign * piece);
  p.board[to] = int8_t((captured && !en_passant) ? -sign * captured : 0);

  if (piece == kKing) {
    Occupied<side>(p) ^= from_bit | to_bit;
    (side ? p.white_king : p.black_king) = uint8_t(from);
    if (std::abs(to - from) == 2) MoveCastlingRook<side, true>(p, from, to);
  } else {
    SetOf<side>(p, piece) ^= from_bit;
    SetOf<side>(p, placed) ^= to_bit;
    Occupied<side>(p) ^= from_bit | to_bit;
    p.bishops_queens ^= (from_bit & kDiagonal[piece]) | (to_bit & kDiagonal[placed]);
    p.rooks_queens ^= (from_bit & kStraight[piece]) | (to_bit & kStraight[placed]);
    if (promote) {
      CountMaterial<side>(p, kPawn, 1);
      CountMaterial<side>(p, promote, -1);
    } else if (en_passant) {
      int behind = to - 8 * sign;
      ToggleMan<enemy>(p, kPawn, SquareBit(behind));
      ToggleRotated(p, behind);
      p.board[behind] = int8_t(-sign * kPawn);
      CountMaterial<enemy>(p, kPawn, 1);
      p.TotalPieces++;
      return;
    }
  }

  if (captured) {
    p.TotalPieces++;
    ToggleMan<enemy>(p, captured, to_bit);
    CountMaterial<enemy>(p, captured, 1);
  }
}

}  // namespace

void ApplyMove(SearchBlock* block, int ply, MoveWord move, int wtm) {
  if (MoveCaptured(move) == kKing) [[unlikely]] {
    ReportKingCapture(block, ply, move);
    return;
  }
  if (wtm)
    Apply<1>(block, ply, move);
  else
    Apply<0>(block, ply, move);
}

void UndoMove(SearchBlock* block, int ply, MoveWord move, int wtm) {
  if (MoveCaptured(move) == kKing) [[unlikely]] {
    ReportKingCapture(block, ply, move);
    return;
  }
  if (wtm)
    Undo<1>(block, ply, move);
  else
    Undo<0>(block, ply, move);
}

void ApplyGameMove(SearchBlock* block, MoveWord move, int wtm) {
  ApplyMove(block, 0, move, wtm);
  if (MoveCaptured(move) == kKing) return;  // refused and reported: the game stands
  PlyState& state = block->ply_states[1];
  int index = state.fifty_count ? block->repetition_base + 1 : 0;
  if (index > kRepetitionMaxBase) {
    // Keep the newest keys and the room the search needs above the game position.
    memmove(block->repetition_keys, block->repetition_keys + 1,
            kRepetitionMaxBase * sizeof(block->repetition_keys[0]));
    index = kRepetitionMaxBase;
  }
  for (int8_t& rights : state.castle_rights) {
    if (rights < 0) rights = 0;
  }
  block->ply_states[0] = state;
  block->repetition_base = index;
  block->repetition_keys[index] = block->pos.hash_key;
}
